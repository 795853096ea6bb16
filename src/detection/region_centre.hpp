#pragma once
#include <vector>

#include "detection/region.hpp"

namespace tmacut {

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
PixelIndex region_centre(const std::vector<PixelIndex>& pixels, uint32_t width);

// The single-precision sum of squared distances from (x, y), in pixel order.
float squared_distance_sum(const std::vector<PixelIndex>& pixels, uint32_t width, uint32_t x,
                           uint32_t y);

}  // namespace tmacut
