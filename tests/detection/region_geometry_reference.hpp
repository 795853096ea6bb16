#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "detection/region_geometry.hpp"
#include "support/region_fixtures.hpp"

namespace tmacut::testing {

// The sum over a plain pixel list, in its order.
inline float squared_distance_sum_reference(const std::vector<PixelIndex>& pixels, uint32_t width,
                                            Point at) {
  const float fx = static_cast<float>(at.x);
  const float fy = static_cast<float>(at.y);
  float sum = 0.0f;
  for (const PixelIndex index : pixels) {
    const float dy = fy - static_cast<float>(index / width);
    const float dx = fx - static_cast<float>(index % width);
    const float term = dy * dy + dx * dx;
    sum = sum + term;
  }
  return sum;
}

// The exhaustive centre search over a plain pixel list: every pixel of the
// bounding box, row-major, with its full single-precision sum; the first
// strict minimum wins.
inline Point region_centre_reference(const std::vector<PixelIndex>& pixels, uint32_t width) {
  uint32_t min_x = UINT32_MAX, max_x = 0, min_y = UINT32_MAX, max_y = 0;
  for (const PixelIndex index : pixels) {
    min_x = std::min(min_x, index % width), max_x = std::max(max_x, index % width);
    min_y = std::min(min_y, index / width), max_y = std::max(max_y, index / width);
  }
  float best = std::numeric_limits<float>::max();
  Point centre;
  for (uint32_t y = min_y; y <= max_y; ++y) {
    for (uint32_t x = min_x; x <= max_x; ++x) {
      const float sum = squared_distance_sum_reference(pixels, width, Point{x, y});
      if (sum < best) best = sum, centre = Point{x, y};
    }
  }
  return centre;
}

}  // namespace tmacut::testing
