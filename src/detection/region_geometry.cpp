#include "detection/region_geometry.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace tmacut {

BoundingBox bounding_box(const std::vector<PixelIndex>& pixels, uint32_t width) {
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

float squared_distance_sum(const std::vector<PixelIndex>& pixels, uint32_t width, Point at) {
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

namespace {

// For each position i along one axis: the sum over positions j of
// counts[j] * (i - j)^2, exactly.
std::vector<int64_t> squared_offset_sums(const std::vector<int64_t>& counts) {
  std::vector<int64_t> sums(counts.size(), 0);
  for (size_t i = 0; i < counts.size(); ++i) {
    for (size_t j = 0; j < counts.size(); ++j) {
      const int64_t d = static_cast<int64_t>(i) - static_cast<int64_t>(j);
      sums[i] += counts[j] * d * d;
    }
  }
  return sums;
}

}  // namespace

Point region_centre(const std::vector<PixelIndex>& pixels, uint32_t width) {
  const BoundingBox box = bounding_box(pixels, width);
  const uint32_t box_w = box.width();
  const uint32_t box_h = box.height();

  // Exact sums separate into a part per column and a part per row.
  std::vector<int64_t> count_x(box_w, 0);
  std::vector<int64_t> count_y(box_h, 0);
  for (const PixelIndex index : pixels) {
    ++count_x[index % width - box.min_x];
    ++count_y[index / width - box.min_y];
  }
  const std::vector<int64_t> column_part = squared_offset_sums(count_x);
  const std::vector<int64_t> row_part = squared_offset_sums(count_y);
  int64_t exact_min = std::numeric_limits<int64_t>::max();
  for (uint32_t j = 0; j < box_h; ++j) {
    for (uint32_t i = 0; i < box_w; ++i)
      exact_min = std::min(exact_min, row_part[j] + column_part[i]);
  }

  // Twice the summation bound, in long double, so rounding of the bound itself
  // can only let more pixels in.
  const long double n = static_cast<long double>(pixels.size());
  const long double unit = 1.0L / 16777216.0L;
  const long double gamma = 2.0L * n * unit / (1.0L - 2.0L * n * unit);
  const long double limit =
      static_cast<long double>(exact_min) * (1.0L + gamma) / (1.0L - gamma) + 1.0L;

  float best = std::numeric_limits<float>::max();
  Point centre;
  for (uint32_t j = 0; j < box_h; ++j) {
    for (uint32_t i = 0; i < box_w; ++i) {
      if (static_cast<long double>(row_part[j] + column_part[i]) > limit) continue;
      const Point at{box.min_x + i, box.min_y + j};
      const float sum = squared_distance_sum(pixels, width, at);
      if (sum < best) best = sum, centre = at;
    }
  }
  return centre;
}

}  // namespace tmacut
