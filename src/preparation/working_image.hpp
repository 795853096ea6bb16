#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "common/geometry.hpp"
#include "slides/decode_progress.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut {

// The reduced grey copy that detection works on: one luma byte per pixel,
// row-major; pixel (x, y) is byte y * width + x. `divisor` is the factor it
// was reduced by.
struct WorkingImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t divisor = 1;
  PixelBuffer luma;
  PixelBuffer rgb;  // the reduced colour rows, only when asked for (for a map)

  Frame frame() const { return Frame{width, height, divisor}; }
};

// Integer luma of one RGB pixel; a grey (g, g, g) gives exactly g.
inline uint8_t luma_of(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

// The integer divisor that brings the larger side L into 1000 .. 1999:
// L div 1000; none for L < 1000 or L >= 9999 * 1000.
std::optional<uint32_t> divisor_for(uint32_t width, uint32_t height);

// The same, reporting "cannot process" where there is none.
uint32_t scale_divisor(uint32_t width, uint32_t height);

// Reduces the decoded image by `divisor` in both directions (an exact copy for
// 1, Lanczos otherwise) and converts it to luma.
// With `keep_colour`, the reduced RGB rows are kept in `rgb` as well.
WorkingImage make_working_image(const DecodedImage& decoded, uint32_t divisor,
                                bool keep_colour = false);

// The same with the divisor chosen by scale_divisor.
WorkingImage make_working_image(const DecodedImage& decoded);

// The same over an image still being decoded: each output row is made as soon
// as the input rows it needs are final. Nothing when decoding stops before
// that, or when the image's size has no divisor.
std::optional<WorkingImage> make_working_image(DecodeProgress& progress, bool keep_colour = false);

}  // namespace tmacut
