#pragma once
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"
#include "common/huge_pages.hpp"

namespace tmacut {

// No slide whose larger side is this long or longer can be processed (its
// reduction's divisor would pass 9998): the decoders refuse it before
// anything is allocated.
inline constexpr uint32_t kTooLargeSide = 9999u * 1000u;

// The full-resolution input image: 8-bit RGB, row-major without gaps; the
// bytes of pixel (x, y) start at 3 * (y * width + x).
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelBuffer pixels;
  // The slide's pixel density from its pHYs chunk, when given in pixels per
  // metre; 0 when absent or in another unit.
  uint32_t pixels_per_metre_across = 0, pixels_per_metre_down = 0;
  // When set, the pixels are these, lent by the image's owner (an array of
  // another program) for as long as the image is used, and `pixels` is empty.
  const uint8_t* borrowed = nullptr;

  const uint8_t* data() const { return borrowed != nullptr ? borrowed : pixels.data(); }
  RgbView view() const { return RgbView{data(), width, height}; }
};

}  // namespace tmacut
