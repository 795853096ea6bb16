#pragma once
#include "grid/grid_layout.hpp"

namespace tmacut {

// The layout with every estimated place that lies closer than `least_distance`
// (working pixels) to a detected centre left empty: no core fits there, so it
// is where the grid's lines went astray (blocks whose rows do not meet, a
// turned array), not a core lost from the array. Detected cells stay.
GridLayout clear_crowded_estimates(const GridLayout& layout, float least_distance);

}  // namespace tmacut
