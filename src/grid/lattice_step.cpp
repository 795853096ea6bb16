/*
 * Measures a lattice's step by comparing sampled points with the whole list; given a detection, a
 * positive stain spacing is returned at once, before any centre is looked at.
 */
#include "grid/lattice_step.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/median.hpp"

namespace tmacut {

namespace {
constexpr size_t kStepSample = 500;  // points a lattice step is measured from
}  // namespace

double lattice_step(const std::vector<Position>& points) {
  std::vector<double> nearest;
  // 5000 points give a stride of 10, so 500 are sampled.
  const size_t stride = std::max<size_t>(1, points.size() / kStepSample);
  for (size_t i = 0; i < points.size(); i += stride) {
    double best = HUGE_VAL;
    for (size_t j = 0; j < points.size(); ++j) {
      if (i == j) continue;
      const double d = std::hypot(points[i].x - points[j].x, points[i].y - points[j].y);
      // Coinciding points are passed over, since a duplicate would otherwise count as a neighbour
      // at distance 0.
      if (d > 0) best = std::min(best, d);
    }
    if (best < HUGE_VAL) nearest.push_back(best);
  }
  return median(nearest);
}

double lattice_step(const CoreDetection& found) {
  if (found.by_stain && found.by_stain->spacing > 0) return found.by_stain->spacing;
  std::vector<Position> centres;
  for (const Point& centre : found.cores.centres)
    centres.push_back({static_cast<double>(centre.x), static_cast<double>(centre.y)});
  return lattice_step(centres);
}

}  // namespace tmacut
