#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "grid/grid_line.hpp"

namespace tmacut {

// A grid position: empty, or the working-image position of its centre.
using Cell = std::optional<Point>;
// R rows of C cells; row 0 is the top grid row, cell 0 the leftmost column.
using CellTable = std::vector<std::vector<Cell>>;

// Places each centre of each row into the first column that contains it. A
// later centre of the same row in the same column replaces an earlier one; a
// centre found in no column is not placed.
CellTable build_cell_table(const std::vector<GridLine>& rows, const std::vector<GridLine>& columns);

}  // namespace tmacut
