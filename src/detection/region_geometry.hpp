#pragma once
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"
#include "detection/regions.hpp"

namespace tmacut {

// Inclusive bounds of a region's pixels.
struct BoundingBox {
  uint32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  uint32_t width() const { return max_x - min_x + 1; }
  uint32_t height() const { return max_y - min_y + 1; }
};

// The bounding box of a non-empty region.
BoundingBox bounding_box(const Region& region);

// The pixel of the region's bounding box whose single-precision sum of squared
// distances to the region's pixels (added in ascending pixel order) is the
// first minimum in row-major order.
//
// The sums are not all evaluated: each differs from its exact integer value by
// at most the recursive-summation bound gamma(n) = n u / (1 - n u), u = 2^-24,
// relative to that exact value (all terms are exact non-negative integers). A
// pixel whose exact sum exceeds e_min (1 + gamma) / (1 - gamma) can therefore
// never reach the smallest single-precision sum, so only the pixels inside that
// bound are summed in single precision, in row-major order.
Point region_centre(const Region& region);

// The single-precision sum of squared distances from `at`, in pixel order.
float squared_distance_sum(const Region& region, Point at);

}  // namespace tmacut
