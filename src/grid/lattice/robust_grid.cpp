/*
 * Turns cores found by their stain into a grid in three passes: the lattice is walked, estimated
 * places crowding a found core are emptied, and the estimates left are re-centred on nearby stain.
 */
#include "grid/lattice/robust_grid.hpp"

#include "common/failure.hpp"
#include "grid/lattice/clear_crowded_estimates.hpp"
#include "grid/lattice/lattice_grid.hpp"
#include "grid/lattice/recentre_estimates.hpp"

namespace tmacut {

GridLayout robust_grid(const CoreDetection& found, const StainImage& stain,
                       const RobustGridParameters& parameters) {
  if (!found.by_stain)
    failure_stop(FailureKind::internal, "a lattice grid is laid on cores found by their stain");
  const CoreDetection::ByStain& by_stain = *found.by_stain;
  const float crowded = parameters.crowded_share * by_stain.spacing;
  const GridLayout walked =
      clear_crowded_estimates(lattice_grid(found, parameters.lattice), crowded);
  RecentreSearch search;
  search.reach = parameters.recentre_reach * by_stain.spacing;
  // The cast drops the fraction: at the default share, a core radius of 12 gives 8.4 and so 8
  // pixels.
  search.half_box = static_cast<uint32_t>(parameters.recentre_half_box * by_stain.core_radius);
  search.least_stain = by_stain.threshold / 2;
  search.clearance = crowded;
  return recentre_estimates(walked, stain, search);
}

}  // namespace tmacut
