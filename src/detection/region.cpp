/*
 * Reduces a list of row-major pixel indices to the smallest rectangle that holds them, in one
 * pass.
 */
#include "detection/region.hpp"

#include <algorithm>

namespace tmacut {

BoundingBox bounding_box(const std::vector<PixelIndex>& pixels, uint32_t width) {
  // Minima start at the largest value and maxima at 0, so the first pixel sets all four bounds.
  BoundingBox box{UINT32_MAX, 0, UINT32_MAX, 0};
  for (const PixelIndex index : pixels) {
    const uint32_t x = index % width;
    const uint32_t y = index / width;
    box.min_x = std::min(box.min_x, x);
    box.max_x = std::max(box.max_x, x);
    box.min_y = std::min(box.min_y, y);
    box.max_y = std::max(box.max_y, y);
  }
  return box;
}

}  // namespace tmacut
