#include "detection/measure_cores.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "detection/region_geometry.hpp"

namespace tmacut {

std::optional<AreaBand> find_area_band(const std::vector<uint32_t>& sorted_areas) {
  const size_t n = sorted_areas.size();
  if (n < 7) return std::nullopt;
  const auto gap = [&](size_t j) { return sorted_areas[j] - sorted_areas[j - 1]; };

  // Lower jump: the five largest areas take no part; the highest j wins ties.
  uint32_t best_gap = 0;
  size_t chosen = 0;
  for (size_t j = n - 6; j >= 1; --j) {
    if (gap(j) > best_gap) best_gap = gap(j), chosen = j;
  }
  if (chosen == 0) return std::nullopt;

  AreaBand band;
  band.min_core_area = sorted_areas[chosen];
  // Upper jump: the smallest k above the lower jump whose gap exceeds it.
  for (size_t k = chosen + 1; k < n; ++k) {
    if (gap(k) > best_gap) {
      band.max_core_area = sorted_areas[k];
      break;
    }
  }
  return band;
}

uint32_t core_size_limit_from_side(uint32_t largest_side) {
  return static_cast<uint32_t>(static_cast<float>(largest_side) * 1.2f);
}

CoreMeasurement measure_cores(const std::vector<Region>& regions) {
  std::vector<uint32_t> areas;
  areas.reserve(regions.size());
  for (const Region& region : regions) areas.push_back(region.area());
  std::sort(areas.begin(), areas.end());
  const std::optional<AreaBand> band = find_area_band(areas);
  if (!band) cannot_process(regions.empty() ? FailureCause::blank : FailureCause::few_regions);

  // The largest side of the well-shaped (at most 2:1) core-sized regions.
  uint32_t largest_side = 0;
  for (const Region& region : regions) {
    if (region.area() < band->min_core_area || region.area() >= band->max_core_area) continue;
    const BoundingBox box = bounding_box(region);
    const uint32_t w = box.width();
    const uint32_t h = box.height();
    if (w <= 2 * h && h <= 2 * w) largest_side = std::max({largest_side, w, h});
  }
  return CoreMeasurement{band->min_core_area, core_size_limit_from_side(largest_side),
                         band->max_core_area};
}

}  // namespace tmacut
