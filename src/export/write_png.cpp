/*
 * Takes one libspng encoder context from creation to finalised image, carrying a single code
 * through the steps, so the first failure skips the rest and its text is what the caller receives.
 */
#include "export/write_png.hpp"

#include <spng.h>

#include <memory>

namespace tmacut {

std::string write_rgb_png(FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height,
                          int compression_level) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER),
                                                                     spng_ctx_free);
  if (!context) return "the PNG encoder could not start";
  spng_ihdr header{};
  header.width = width;
  header.height = height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  // Widening before the multiplication keeps the count from wrapping at 32 bits where size_t is
  // wider: 40000 x 40000 pixels need 4,800,000,000 bytes.
  const size_t byte_count = 3 * static_cast<size_t>(width) * height;
  int code = spng_set_png_file(context.get(), file);
  if (code == 0) code = spng_set_ihdr(context.get(), &header);
  if (code == 0 && compression_level >= 0) {
    code = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, compression_level);
  }
  if (code == 0) {
    code = spng_encode_image(context.get(), pixels, byte_count, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  return code == 0 ? std::string() : std::string(spng_strerror(code));
}

}  // namespace tmacut
