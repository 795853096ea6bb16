#pragma once
#include "common/geometry.hpp"
#include "grid/cell_table.hpp"

namespace tmacut {

// Returns the table with estimated centres in empty cells where neighbours
// allow: midpoints of opposite neighbours first, then extrapolation from two
// cells in a line, clamped to the working image of `frame`. Non-empty cells
// never change; a cell without usable neighbours stays empty.
CellTable estimate_missing_cells(const CellTable& table, const Frame& frame);

}  // namespace tmacut
