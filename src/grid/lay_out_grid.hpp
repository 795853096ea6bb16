#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detection/detect_cores.hpp"
#include "grid/assign_grid.hpp"
#include "grid/cell_table.hpp"

namespace tmacut {

// One block of an array laid out as its own lattice: where its rows and
// columns start in the slide's naming, how many it has, and its steps in
// working pixels (column_step from one column to the next along a row).
struct GridBlock {
  uint32_t first_row = 0, first_column = 0;
  uint32_t rows = 0, columns = 0;
  double column_step_x = 0, column_step_y = 0;
  double row_step_x = 0, row_step_y = 0;
  size_t cores = 0;             // found on its places
  double turn_degrees() const;  // of its rows from the horizontal, positive running down
};

// The complete grid of one slide: its lines, the cells that hold a detected
// centre, and the same table with the estimated centres added. A grid walked
// as the array's lattice has no lines; it has its blocks, and the detected
// centres that no place takes.
struct GridLayout {
  Grid lines;
  CellTable detected;
  CellTable cells;
  std::vector<GridBlock> blocks;
  std::vector<Point> unplaced;

  uint32_t rows() const { return static_cast<uint32_t>(cells.size()); }
  uint32_t columns() const { return cells.empty() ? 0 : static_cast<uint32_t>(cells[0].size()); }
};

// Grid assignment, the cell table and the estimation of empty cells, in that
// order. Reports the failure "Sorry, we could not process this image!" when
// detection found no centre or no core of sensible shape to size the cells by.
GridLayout lay_out_grid(const CoreDetection& found);

// How many cells of `table` hold a centre.
size_t filled_cell_count(const CellTable& table);

}  // namespace tmacut
