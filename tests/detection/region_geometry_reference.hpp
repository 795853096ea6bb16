#pragma once
#include <limits>
#include <vector>

#include "detection/region_geometry.hpp"

namespace tmacut::testing {

// The exhaustive centre search: every pixel of the bounding box, row-major,
// with its full single-precision sum; the first strict minimum wins.
inline Point region_centre_reference(const std::vector<PixelIndex>& pixels, uint32_t width) {
  const BoundingBox box = bounding_box(pixels, width);
  float best = std::numeric_limits<float>::max();
  Point centre;
  for (uint32_t y = box.min_y; y <= box.max_y; ++y) {
    for (uint32_t x = box.min_x; x <= box.max_x; ++x) {
      const float sum = squared_distance_sum(pixels, width, Point{x, y});
      if (sum < best) best = sum, centre = Point{x, y};
    }
  }
  return centre;
}

}  // namespace tmacut::testing
