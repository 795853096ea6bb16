#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "detection/regions.hpp"

namespace tmacut {

// The band of core-sized areas: min_core_area <= area < max_core_area.
struct AreaBand {
  uint32_t min_core_area = 0;
  uint32_t max_core_area = UINT32_MAX;
};

// Finds the band from the region areas sorted ascending: the largest jump below
// the five largest areas starts it, and a still larger jump above ends it.
// Nothing when there are fewer than 7 areas or no positive jump.
std::optional<AreaBand> find_area_band(const std::vector<uint32_t>& sorted_areas);

// floor(1.2 x largest side), computed in single precision as the tool always has.
uint32_t core_size_limit_from_side(uint32_t largest_side);

struct CoreMeasurement {
  uint32_t min_core_area = 0;
  uint32_t core_size_limit = 0;         // in working-image pixels
  uint32_t max_core_area = UINT32_MAX;  // end of the band of core-sized areas
};

// Measures the regions; reports a failure when the areas show no usable jump.
CoreMeasurement measure_cores(const std::vector<Region>& regions);

}  // namespace tmacut
