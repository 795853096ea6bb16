// Any byte stream handed to the decoder either decodes to a consistent image
// or ends in a reported failure: no crash, no read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/failure.hpp"
#include "preparation/decode_input_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const tmacut::DecodedImage image = tmacut::decode_png_bytes(data, size, "input/fuzz.png");
    if (image.pixels.size() != 3ull * image.width * image.height) std::abort();
  } catch (const tmacut::FailureStop&) {
    // A reported stop is the expected outcome for bad input; this harness
    // stands in for main.
  }
  return 0;
}
