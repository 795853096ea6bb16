#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "grid/grid_layout.hpp"
#include "slides/cell_square.hpp"

namespace tmacut {

// The side of every cell of a slide: the core size limit scaled back to full
// resolution.
uint32_t cell_side(uint32_t core_size_limit, uint32_t divisor);

// The square of `side` centred on a working-image centre: the centre is
// scaled by the divisor to the top-left pixel of its block and the square
// starts side/2 before it. This is the square that cutting from a copy of the
// slide on a white margin of side/2 (left, top) and side - side/2 (right,
// bottom) gives.
CellSquare cell_square(Point centre, uint32_t divisor, uint32_t side);

// How a found grid's cells are placed and sized: the working image's divisor
// and the core size limit (in working pixels) that detection found.
struct CellGeometry {
  uint32_t divisor = 1;
  uint32_t core_size_limit = 0;
  uint32_t side() const { return cell_side(core_size_limit, divisor); }
  CellSquare square(Point centre) const { return cell_square(centre, divisor, side()); }
};

// One place of an array's grid as it lies on a slide, whichever way the
// grid was had: found on the slide, given in a file, or a reference's laid
// on the cores found here.
struct Place {
  uint32_t row = 0;     // 0-based: 2 is row "C"
  uint32_t column = 0;  // 0-based: 11 is column 12
  // The name a grid given in a file gives the place, when not its row and
  // column's (a core renamed in QuPath).
  std::string given_name;
  // The case the place holds, when a grid file or an array map says.
  std::string case_id;
  bool estimated = false;  // no core was found on it: the grid says where it is
  // The lattice block it lies in, numbered from 1 as the layout lists them
  // (left to right); 0 for a grid without blocks.
  uint32_t block = 0;
  Position centre;    // in the decoded slide's pixels
  double size = 0;    // across, in the decoded slide's pixels
  CellSquare square;  // where it is cut: `size` rounded, around the centre

  std::string name() const;  // "C-12", or the given name
};

// How a layout was made: the specified walk of rows and columns (the exact
// detection's), the array's own lattice walked block by block (the robust
// detection's), a grid given in a file, or a reference section's laid on
// the cores found.
enum class LayoutKind { walk, lattice, given, reference };

// The places of one slide's grid, in the order their cells are written (row
// by row for a grid found or laid on the slide, as the file lists them for a
// grid given), how it was made, and the grid's size in rows and columns.
struct SlideLayout {
  LayoutKind kind = LayoutKind::walk;
  uint32_t rows = 0, columns = 0;
  std::vector<Place> places;
  // Where the grid was walked as the array's own lattice: its blocks, each
  // with its first row and column, size and steps; none for other grids.
  std::vector<GridBlock> blocks;
};

// A grid found on the slide: a place for every cell of its table that holds
// a centre, found (detected) or estimated, squares of the geometry.
SlideLayout found_layout(const GridLayout& grid, const CellGeometry& geometry);

// The square of a place of `size` (rounded, at least 1) around `centre`, as
// a grid from outside lays it: an odd side drawn at a whole pixel stays
// centred on that pixel; for a whole centre this is cell_square's square.
CellSquare square_around(Position centre, double size);

}  // namespace tmacut
