#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"
#include "grid/cell_table.hpp"
#include "grid/grid_line.hpp"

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

// A group of cores laid out as rows and columns that a lattice grid leaves
// out of the slide's naming, because it is not a block of the array: its
// step unlike the main block's (a label's letters, a printed mark, patches of
// the glass's edge), its cores far smaller or larger than the main block's,
// or a band of one or two lines along an edge of the image. Its cores fit no
// place.
struct LeftOutBlock {
  enum class Why { unlike_step, edge_band, unlike_cores };
  enum class Edge { none, left, right, top, bottom };
  Why why = Why::unlike_step;
  Edge edge = Edge::none;  // the edge it lies along, for a band
  uint32_t rows = 0, columns = 0;
  size_t cores = 0;
  double step_ratio = 1;       // its step against the main block's (the smaller of its two)
  double core_area_ratio = 1;  // its cores' median area against the main block's
  Point low, high;             // the box its cores lie in, working pixels
};

// The complete grid of one slide: its lines, the cells that hold a detected
// centre, and the same table with the estimated centres added. A grid walked
// as the array's lattice has no lines; it has its blocks, and the detected
// centres that no place takes.
struct GridLayout {
  Grid lines;
  CellTable detected;
  CellTable cells;
  // Which core each detected cell holds, by its index among the cores the
  // grid was laid on, where the grid keeps it (a lattice's; empty for the
  // walk's grid).
  std::vector<std::vector<std::optional<size_t>>> detected_cores;
  std::vector<GridBlock> blocks;
  std::vector<Point> unplaced;
  // What a lattice left out of its blocks, and whether two of its blocks lie
  // on one lattice across lost rows or columns yet could not be joined (a
  // lost core may then have moved the names of one).
  std::vector<LeftOutBlock> left_out;
  bool blocks_on_one_lattice = false;
  bool walked_as_lattice = false;  // by lattice_grid, not the specified walk

  uint32_t rows() const { return static_cast<uint32_t>(cells.size()); }
  uint32_t columns() const { return cells.empty() ? 0 : static_cast<uint32_t>(cells[0].size()); }
};

// How many cells of `table` hold a centre.
size_t filled_cell_count(const CellTable& table);

}  // namespace tmacut
