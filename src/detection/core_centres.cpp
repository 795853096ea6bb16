/*
 * Turns regions into core centres: those of fitting size give a centre each, close pairs are
 * merged, and the spacing is measured on what remains. Lengths are in working-image pixels and
 * compared with the same core_size_limit throughout. Distances and midpoints are in single
 * precision, while centres are whole pixels.
 */
#include "detection/core_centres.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "detection/region_geometry.hpp"

namespace tmacut {

float centre_distance(Point a, Point b) {
  // Coordinates are unsigned, so they are converted before subtracting; a difference below zero
  // would wrap.
  const float dx = static_cast<float>(a.x) - static_cast<float>(b.x);
  const float dy = static_cast<float>(a.y) - static_cast<float>(b.y);
  const float dx2 = dx * dx;
  const float dy2 = dy * dy;
  return std::sqrt(dx2 + dy2);
}

std::vector<Point> find_region_centres(const std::vector<Region>& regions,
                                       const CoreMeasurement& measurement) {
  std::vector<Point> centres;
  for (const Region& region : regions) {
    if (region.area() < measurement.min_core_area) continue;
    const BoundingBox box = bounding_box(region);
    // Extents are max minus min, one less than the pixels covered: with a limit of 100, a box 101
    // pixels wide still passes.
    if (box.max_x - box.min_x > measurement.core_size_limit ||
        box.max_y - box.min_y > measurement.core_size_limit) {
      continue;
    }
    centres.push_back(region_centre(region));
  }
  return centres;
}

std::vector<Point> merge_close_centres(const std::vector<Point>& centres,
                                       uint32_t core_size_limit) {
  const float half = static_cast<float>(core_size_limit) * 0.5f;
  // Holds copies of the points, since positions in the list shift as centres are erased.
  std::vector<std::pair<Point, Point>> close_pairs;
  for (size_t i = 0; i < centres.size(); ++i) {
    for (size_t j = i + 1; j < centres.size(); ++j) {
      if (centre_distance(centres[i], centres[j]) < half)
        close_pairs.emplace_back(centres[i], centres[j]);
    }
  }
  std::vector<Point> merged = centres;
  // Removes by value, and does nothing when an earlier pair already took the centre out.
  const auto remove_first = [&](Point value) {
    const auto found = std::find(merged.begin(), merged.end(), value);
    if (found != merged.end()) merged.erase(found);
  };
  // A centre in several pairs adds to several midpoints. With a limit of 100, centres at x = 0, 10
  // and 30 on one row form three pairs and end as 5, 15 and 20.
  for (const auto& [first, second] : close_pairs) {
    remove_first(first);
    remove_first(second);
    const float x = (static_cast<float>(first.x) + static_cast<float>(second.x)) * 0.5f;
    const float y = (static_cast<float>(first.y) + static_cast<float>(second.y)) * 0.5f;
    // Halves are cut off: x of 3 and 4 gives 3.
    merged.push_back(Point{static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
  }
  return merged;
}

float spacing_ratio(const std::vector<Point>& centres, uint32_t core_size_limit) {
  float smallest = std::numeric_limits<float>::max();
  for (size_t i = 0; i < centres.size(); ++i) {
    for (size_t j = i + 1; j < centres.size(); ++j) {
      smallest = std::min(smallest, centre_distance(centres[i], centres[j]));
    }
  }
  return smallest / static_cast<float>(core_size_limit);
}

CoreCentres find_core_centres(const std::vector<Region>& regions,
                              const CoreMeasurement& measurement) {
  CoreCentres result;
  result.centres =
      merge_close_centres(find_region_centres(regions, measurement), measurement.core_size_limit);
  // Taken from the merged list, as pairs about to be merged would make the spacing too small.
  result.spacing_ratio = spacing_ratio(result.centres, measurement.core_size_limit);
  return result;
}

}  // namespace tmacut
