// Decoding and reduction of structured, then damaged, PNG files: the way the
// tool reads a slide (rows published as decoded, reduced on a second thread)
// must either give the same image and working image as decoding whole, or
// report a failure. Never a crash or an out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/failure.hpp"
#include "png_builder.hpp"
#include "preparation/decode_input_image.hpp"
#include "preparation/prepare_slide.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tmacut;
  FuzzedDataProvider input(data, size);
  const std::string png = fuzzing::build_png(input);
  const auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
  std::string whole_failure, streamed_failure;
  DecodedImage whole;
  try {
    whole = decode_png_bytes(bytes, png.size(), "input/fuzz.png");
    if (whole.pixels.size() != 3ull * whole.width * whole.height) std::abort();
  } catch (const FailureStop& stop) {
    whole_failure = stop.message;
  }
  try {
    const PreparedSlide slide = prepare_slide(bytes, png.size(), "input/fuzz.png");
    if (!whole_failure.empty() || slide.decoded.pixels != whole.pixels) std::abort();
    if (slide.working.luma != make_working_image(whole).luma) std::abort();
  } catch (const FailureStop& stop) {
    streamed_failure = stop.message;
  }
  // Both ways fail alike, except that a size without a divisor is reported
  // only after a whole decode succeeded.
  if (!whole_failure.empty() && streamed_failure != whole_failure) std::abort();
  return 0;
}
