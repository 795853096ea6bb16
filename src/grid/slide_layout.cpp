/*
 * Turns centres into the squares that are cut, in full-resolution pixels. A found grid's table is
 * walked row by row, and each filled cell becomes a place whose square comes from the slide's one
 * geometry. Grids from outside bring their own centres and sizes, and square_around rounds those
 * so that both ways agree on whole centres.
 */
#include "grid/slide_layout.hpp"

#include <algorithm>
#include <cmath>

#include "grid/place_name.hpp"

namespace tmacut {

uint32_t cell_side(uint32_t core_size_limit, uint32_t divisor) {
  return core_size_limit * divisor;
}

CellSquare cell_square(Point centre, uint32_t divisor, uint32_t side) {
  // Integer halving: side 5 gives half 2, so a centre at 40 is cut from 38 to 42. Signed 64-bit,
  // because near an edge the start is negative.
  const int64_t half = side / 2;
  return CellSquare{static_cast<int64_t>(centre.x) * divisor - half,
                    static_cast<int64_t>(centre.y) * divisor - half, side};
}

std::string Place::name() const {
  return given_name.empty() ? cell_name(row, column) : given_name;
}

SlideLayout found_layout(const GridLayout& grid, const CellGeometry& geometry) {
  SlideLayout layout;
  layout.kind = grid.walked_as_lattice ? LayoutKind::lattice : LayoutKind::walk;
  layout.rows = grid.rows();
  layout.columns = grid.columns();
  layout.blocks = grid.blocks;
  const uint32_t side = geometry.side();
  for (uint32_t r = 0; r < grid.cells.size(); ++r) {
    for (uint32_t c = 0; c < grid.cells[r].size(); ++c) {
      if (!grid.cells[r][c]) continue;
      const Point centre = *grid.cells[r][c];
      Place place;
      place.row = r;
      place.column = c;
      // `detected` is read at the same row and column as `cells`, so both tables must have the
      // same shape.
      place.estimated = !grid.detected[r][c].has_value();
      place.centre = {static_cast<double>(centre.x) * geometry.divisor,
                      static_cast<double>(centre.y) * geometry.divisor};
      place.size = side;
      place.square = geometry.square(centre);
      for (size_t b = 0; b < grid.blocks.size(); ++b) {
        const GridBlock& block = grid.blocks[b];
        // Half-open ranges: first row 8 with 4 rows takes rows 8 to 11. A cell in no block keeps
        // 0.
        if (r >= block.first_row && r < block.first_row + block.rows && c >= block.first_column &&
            c < block.first_column + block.columns)
          place.block = static_cast<uint32_t>(b + 1);
      }
      layout.places.push_back(std::move(place));
    }
  }
  return layout;
}

CellSquare square_around(Position centre, double size) {
  CellSquare square;
  square.side = static_cast<uint32_t>(std::max(1.0, std::round(size)));
  // From the centre before rounding, halves up: an odd side drawn at a whole
  // pixel stays at that pixel, past the left or top edge too, as a found
  // grid's squares do.
  square.left = static_cast<int64_t>(std::floor(centre.x - square.side / 2.0 + 0.5));
  square.top = static_cast<int64_t>(std::floor(centre.y - square.side / 2.0 + 0.5));
  return square;
}

}  // namespace tmacut
