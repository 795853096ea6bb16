#pragma once
#include <cstdint>
#include <vector>

#include "detection/measure_cores.hpp"
#include "detection/region.hpp"

namespace tmacut {

// Core centres in creation order and the smallest spacing between them
// relative to the core size limit.
struct CoreCentres {
  std::vector<PixelIndex> centres;
  float spacing_ratio = 0.0f;
};

// Single-precision Euclidean distance between two working-image positions.
float centre_distance(PixelIndex a, PixelIndex b, uint32_t width);

// One centre per region of at least min_core_area whose extents fit the limit.
std::vector<PixelIndex> find_region_centres(const std::vector<Region>& regions,
                                            const CoreMeasurement& measurement, uint32_t width);

// Replaces every pair closer than half the limit by its midpoint; pairs are
// listed once, before anything is merged.
std::vector<PixelIndex> merge_close_centres(const std::vector<PixelIndex>& centres,
                                            uint32_t core_size_limit, uint32_t width);

// Smallest distance between two entries divided by the limit (the largest
// finite float divided by the limit when there are fewer than two entries).
float spacing_ratio(const std::vector<PixelIndex>& centres, uint32_t core_size_limit, uint32_t width);

// The three steps above.
CoreCentres find_core_centres(const std::vector<Region>& regions, const CoreMeasurement& measurement,
                              uint32_t width);

}  // namespace tmacut
