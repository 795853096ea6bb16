#pragma once
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"
#include "common/huge_pages.hpp"

namespace tmacut {

// The full-resolution input image: 8-bit RGB, row-major without gaps; the
// bytes of pixel (x, y) start at 3 * (y * width + x).
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelBuffer pixels;

  RgbView view() const { return RgbView{pixels.data(), width, height}; }
};

}  // namespace tmacut
