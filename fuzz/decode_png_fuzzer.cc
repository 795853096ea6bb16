// Decoding and reduction of structured, then damaged, PNG files: the way the
// tool reads a slide (rows published as decoded, reduced on a second thread)
// must either give the same image and working image as decoding whole, or
// report a failure. Never a crash or an out-of-bounds access.
//
// The fast decode path is checked against libspng on every input: where it
// decodes a file, libspng decodes it to the same pixels and density; and the
// decoder as the tool uses it (fast path first, libspng for the rest) gives
// exactly libspng's image or libspng's report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "common/failure.hpp"
#include "png_builder.hpp"
#include "preparation/prepare_slide.hpp"
#include "slides/png/decode_input_image.hpp"
#include "slides/png/decode_input_image_internal.hpp"
#include "slides/png/fast_png_decode.hpp"

namespace {

// How many inputs the fast path decoded, and why it left the others, printed
// at the end of a run.
struct FastPathCount {
  size_t inputs = 0, decoded = 0;
  std::map<tmacut::FastPngReason, size_t> reasons;
  ~FastPathCount() {
    std::fprintf(stderr, "fast path: decoded %zu of %zu inputs\n", decoded, inputs);
    for (const auto& [reason, count] : reasons) {
      std::fprintf(stderr, "  %s %zu: %s\n",
                   tmacut::fast_png_declined(reason) ? "declined" : "gave up on", count,
                   tmacut::fast_png_reason_text(reason));
    }
  }
} fast_path_count;

bool same_image(const tmacut::DecodedImage& a, const tmacut::DecodedImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels &&
         a.pixels_per_metre_across == b.pixels_per_metre_across &&
         a.pixels_per_metre_down == b.pixels_per_metre_down;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tmacut;
  FuzzedDataProvider input(data, size);
  // An input that is itself a PNG file is taken as it stands: streams the
  // builder cannot make (hand-made deflate codes, say) live in the corpus so.
  const bool whole_file = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
  const std::string png = whole_file ? std::string(reinterpret_cast<const char*>(data), size)
                                     : fuzzing::build_png(input);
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

  DecodedImage reference;
  std::string reference_failure;
  try {
    reference = decode_png_bytes_with_libspng(bytes, png.size(), "input/fuzz.png");
  } catch (const FailureStop& stop) {
    reference_failure = stop.message;
  }
  if (whole_failure != reference_failure) std::abort();
  if (whole_failure.empty() && !same_image(whole, reference)) std::abort();

  DecodedImage fast;
  FastPngReason why = FastPngReason::none;
  const FastPngResult result =
      decode_png_fast(memory_reader(bytes, png.size()), fast, nullptr, &why);
  ++fast_path_count.inputs;
  if (why != FastPngReason::none) ++fast_path_count.reasons[why];
  if (result == FastPngResult::decoded) {
    ++fast_path_count.decoded;
    if (!reference_failure.empty() || !same_image(fast, reference)) std::abort();
  }
  return 0;
}
