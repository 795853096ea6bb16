#include "detection/region_geometry.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace tmacut {

BoundingBox bounding_box(const Region& region) {
  // Runs come row by row, so the first and last give the rows.
  BoundingBox box{UINT32_MAX, 0, region.runs.front().y, region.runs.back().y};
  for (const PixelRun& run : region.runs) {
    box.min_x = std::min(box.min_x, run.x_begin);
    box.max_x = std::max(box.max_x, run.x_end - 1);
  }
  return box;
}

float squared_distance_sum(const Region& region, Point at) {
  const float fx = static_cast<float>(at.x);
  const float fy = static_cast<float>(at.y);
  float sum = 0.0f;
  for (const PixelRun& run : region.runs) {
    const float dy = fy - static_cast<float>(run.y);
    for (uint32_t x = run.x_begin; x < run.x_end; ++x) {
      const float dx = fx - static_cast<float>(x);
      const float term = dy * dy + dx * dx;
      sum = sum + term;
    }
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

Point region_centre(const Region& region) {
  const BoundingBox box = bounding_box(region);
  const uint32_t box_w = box.width();
  const uint32_t box_h = box.height();

  // Exact sums separate into a part per column and a part per row.
  std::vector<int64_t> count_x(box_w, 0);
  std::vector<int64_t> count_y(box_h, 0);
  for (const PixelRun& run : region.runs) {
    for (uint32_t x = run.x_begin; x < run.x_end; ++x) ++count_x[x - box.min_x];
    count_y[run.y - box.min_y] += run.x_end - run.x_begin;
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
  const long double n = static_cast<long double>(region.area());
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
      const float sum = squared_distance_sum(region, at);
      if (sum < best) best = sum, centre = at;
    }
  }
  return centre;
}

}  // namespace tmacut
