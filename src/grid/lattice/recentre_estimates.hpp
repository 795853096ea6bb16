#pragma once
#include <cstdint>

#include "detection/stain_image.hpp"
#include "grid/grid_layout.hpp"

namespace tmacut {

// Where an estimated place is sought again, in working pixels.
struct RecentreSearch {
  float reach = 0;          // how far from the estimate, along each axis
  uint32_t half_box = 0;    // the core's square: 2 half_box + 1 pixels a side
  int32_t least_stain = 0;  // the square's mean stain that counts as tissue
  float clearance = 0;      // how far the new place keeps from every other place
};

// The layout with each estimated place moved to the position within reach
// where the mean stain of the core's square is greatest (the first such in
// reading order), where that mean is above least_stain and the position keeps
// its clearance from the detected centres and the other estimated places
// (those before it in reading order where they were moved to): a pale core the detection missed is
// then cut whole, not half. Places with no tissue near stay where the grid put them. Detected
// cells, and which cells are estimated, stay as they are.
GridLayout recentre_estimates(const GridLayout& layout, const StainImage& stain,
                              const RecentreSearch& search);

}  // namespace tmacut
