#pragma once
#include <cstdint>

#include "export/cell_table.hpp"

namespace tmacut {

// Returns the table with estimated centres in empty cells where neighbours
// allow: midpoints of opposite neighbours first, then extrapolation from two
// cells in a line, clamped to the working image (width x height). Non-empty
// cells never change; a cell without usable neighbours stays empty.
CellTable estimate_missing_cells(const CellTable& table, uint32_t width, uint32_t height);

}  // namespace tmacut
