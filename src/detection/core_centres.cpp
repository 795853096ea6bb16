#include "detection/core_centres.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "detection/region_centre.hpp"

namespace tmacut {

float centre_distance(PixelIndex a, PixelIndex b, uint32_t width) {
  const float dx = static_cast<float>(a % width) - static_cast<float>(b % width);
  const float dy = static_cast<float>(a / width) - static_cast<float>(b / width);
  const float dx2 = dx * dx;
  const float dy2 = dy * dy;
  return std::sqrt(dx2 + dy2);
}

std::vector<PixelIndex> find_region_centres(const std::vector<Region>& regions,
                                            const CoreMeasurement& measurement, uint32_t width) {
  std::vector<PixelIndex> centres;
  for (const Region& region : regions) {
    if (region.area() < measurement.min_core_area) continue;
    const BoundingBox box = bounding_box(region.pixels, width);
    if (box.max_x - box.min_x > measurement.core_size_limit ||
        box.max_y - box.min_y > measurement.core_size_limit) {
      continue;
    }
    centres.push_back(region_centre(region.pixels, width));
  }
  return centres;
}

std::vector<PixelIndex> merge_close_centres(const std::vector<PixelIndex>& centres,
                                            uint32_t core_size_limit, uint32_t width) {
  const float half = static_cast<float>(core_size_limit) * 0.5f;
  std::vector<std::pair<PixelIndex, PixelIndex>> close_pairs;
  for (size_t i = 0; i < centres.size(); ++i) {
    for (size_t j = i + 1; j < centres.size(); ++j) {
      if (centre_distance(centres[i], centres[j], width) < half) {
        close_pairs.emplace_back(centres[i], centres[j]);
      }
    }
  }
  std::vector<PixelIndex> merged = centres;
  const auto remove_first = [&](PixelIndex value) {
    const auto found = std::find(merged.begin(), merged.end(), value);
    if (found != merged.end()) merged.erase(found);
  };
  for (const auto& [first, second] : close_pairs) {
    remove_first(first);
    remove_first(second);
    const float x = (static_cast<float>(first % width) + static_cast<float>(second % width)) * 0.5f;
    const float y = (static_cast<float>(first / width) + static_cast<float>(second / width)) * 0.5f;
    merged.push_back(static_cast<uint32_t>(y) * width + static_cast<uint32_t>(x));
  }
  return merged;
}

float spacing_ratio(const std::vector<PixelIndex>& centres, uint32_t core_size_limit, uint32_t width) {
  float smallest = std::numeric_limits<float>::max();
  for (size_t i = 0; i < centres.size(); ++i) {
    for (size_t j = i + 1; j < centres.size(); ++j) {
      smallest = std::min(smallest, centre_distance(centres[i], centres[j], width));
    }
  }
  return smallest / static_cast<float>(core_size_limit);
}

CoreCentres find_core_centres(const std::vector<Region>& regions, const CoreMeasurement& measurement,
                              uint32_t width) {
  CoreCentres result;
  result.centres = merge_close_centres(find_region_centres(regions, measurement, width),
                                       measurement.core_size_limit, width);
  result.spacing_ratio = spacing_ratio(result.centres, measurement.core_size_limit, width);
  return result;
}

}  // namespace tmacut
