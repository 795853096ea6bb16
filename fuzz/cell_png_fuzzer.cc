// The cell encoder against libspng: any image it encodes decodes, checksums
// included, to exactly the pixels it was given.
#include <fuzzer/FuzzedDataProvider.h>
#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "slides/png/png_encoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t width = input.ConsumeIntegralInRange<uint32_t>(1, 160);
  const uint32_t height = input.ConsumeIntegralInRange<uint32_t>(1, 160);
  // These are the levels libdeflate accepts, from 0 (no compression) to 12.
  const int level = input.ConsumeIntegralInRange(0, 12);
  // ConsumeBytes returns fewer bytes than asked for when the input runs out, so the vector may be
  // short or empty here.
  std::vector<uint8_t> pixels = input.ConsumeBytes<uint8_t>(3ull * width * height);
  // Short input repeats itself, which keeps runs for the matcher to find.
  const size_t given = pixels.size();
  pixels.resize(3ull * width * height);
  // A 2 x 1 image given the bytes a, b, c becomes a, b, c, a, b, c. With nothing given, the test
  // avoids a remainder by zero and the pixels count 0 to 255 over and over.
  for (size_t i = given; i < pixels.size(); ++i)
    pixels[i] = given > 0 ? pixels[i % given] : static_cast<uint8_t>(i);

  tmacut::PngEncoder encoder(level);
  std::vector<uint8_t> png;
  // Every size and level drawn above must encode. Aborting makes the fuzzer report the input.
  if (!encoder.encode(pixels.data(), width, height, png)) std::abort();

  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr header{};
  size_t decoded_size = 0;
  // The dimensions are compared as well as the byte count, since a 2 x 3 and a 3 x 2 image hold
  // equally many bytes.
  if (spng_set_png_buffer(context.get(), png.data(), png.size()) != 0 ||
      spng_get_ihdr(context.get(), &header) != 0 || header.width != width ||
      header.height != height ||
      spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &decoded_size) != 0 ||
      decoded_size != pixels.size()) {
    std::abort();
  }
  std::vector<uint8_t> decoded(decoded_size);
  if (spng_decode_image(context.get(), decoded.data(), decoded.size(), SPNG_FMT_RGB8, 0) != 0)
    std::abort();
  if (decoded != pixels) std::abort();
  return 0;
}
