#pragma once
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"
#include "detection/measure_cores.hpp"
#include "detection/regions.hpp"

namespace tmacut {

// Core centres in creation order and the smallest spacing between them
// relative to the core size limit (which the row walk goes by; 0 where the
// cores were found by their stain).
struct CoreCentres {
  std::vector<Point> centres;
  float spacing_ratio = 0.0f;
};

// Single-precision Euclidean distance between two working-image positions.
float centre_distance(Point a, Point b);

// One centre per region of at least min_core_area whose extents fit the limit.
std::vector<Point> find_region_centres(const std::vector<Region>& regions,
                                       const CoreMeasurement& measurement);

// Replaces every pair closer than half the limit by its midpoint; pairs are
// listed once, before anything is merged.
std::vector<Point> merge_close_centres(const std::vector<Point>& centres, uint32_t core_size_limit);

// Smallest distance between two entries divided by the limit (the largest
// finite float divided by the limit when there are fewer than two entries).
float spacing_ratio(const std::vector<Point>& centres, uint32_t core_size_limit);

// The three steps above.
CoreCentres find_core_centres(const std::vector<Region>& regions,
                              const CoreMeasurement& measurement);

}  // namespace tmacut
