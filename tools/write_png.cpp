/*
 * Compresses RGB pixels to a PNG in memory through libspng. The file variant runs the same encode
 * first and writes the finished bytes in one go, so an encoding error leaves the file untouched.
 * Errors travel back as text, and empty means success.
 */
#include "write_png.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace tmacut {

std::string encode_rgb_png(const uint8_t* pixels, uint32_t width, uint32_t height,
                           std::vector<uint8_t>& png, int compression_level) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER),
                                                                    spng_ctx_free);
  if (!context) return "the PNG encoder could not start";
  spng_ihdr header{};
  header.width = width;
  header.height = height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  // Widening before multiplying avoids 32-bit wraparound: 40000 x 40000 pixels need 4,800,000,000
  // bytes, which fits a 64-bit size_t.
  const size_t byte_count = 3 * static_cast<size_t>(width) * height;
  // From here each step runs only while code is 0, so the first failure is the one reported.
  int code = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (code == 0) code = spng_set_ihdr(context.get(), &header);
  if (code == 0 && compression_level >= 0) {
    code = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, compression_level);
  }
  if (code == 0) {
    code = spng_encode_image(context.get(), pixels, byte_count, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  if (code != 0) return spng_strerror(code);
  size_t size = 0;
  // libspng hands ownership of the malloc'd buffer to the caller, hence std::free.
  const std::unique_ptr<void, decltype(&std::free)> buffer(
      spng_get_png_buffer(context.get(), &size, &code), std::free);
  if (!buffer) return spng_strerror(code);
  const auto* bytes = static_cast<const uint8_t*>(buffer.get());
  // Replaces earlier contents; on any error above, png keeps them.
  png.assign(bytes, bytes + size);
  return "";
}

std::string write_rgb_png(FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height,
                          int compression_level) {
  std::vector<uint8_t> png;
  std::string error = encode_rgb_png(pixels, width, height, png, compression_level);
  if (error.empty() && std::fwrite(png.data(), 1, png.size(), file) != png.size()) {
    error = "the file could not be written";
  }
  return error;
}

}  // namespace tmacut
