#pragma once
#include <cstddef>

#include "detection/detect_cores.hpp"
#include "grid/assign_grid.hpp"
#include "grid/cell_table.hpp"

namespace tmacut {

// The complete grid of one slide: its lines, the cells that hold a detected
// centre, and the same table with the estimated centres added.
struct GridLayout {
  Grid lines;
  CellTable detected;
  CellTable cells;
};

// Grid assignment, the cell table and the estimation of empty cells, in that
// order. Reports the failure "Sorry, we could not process this image!" when
// detection found no centre or no core of sensible shape to size the cells by.
GridLayout lay_out_grid(const CoreDetection& found);

// How many cells of `table` hold a centre.
size_t filled_cell_count(const CellTable& table);

}  // namespace tmacut
