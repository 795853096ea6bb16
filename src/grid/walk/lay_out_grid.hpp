#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detection/detect_cores.hpp"
#include "grid/grid_layout.hpp"

namespace tmacut {

// Grid assignment, the cell table and the estimation of empty cells, in that
// order. Reports the failure "Sorry, we could not process this image!" when
// detection found no centre or no core of sensible shape to size the cells by.
GridLayout lay_out_grid(const CoreDetection& found);

}  // namespace tmacut
