#pragma once
#include <cstdint>
#include <string>

#include "common/geometry.hpp"
#include "grid/cell_table.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// Writes one image per non-empty cell, rows top to bottom and cells left to
// right, named after the stem and the cell's grid position. The cells are
// squares of cell_side(core_size_limit, frame.divisor). Reports a failure
// when a cell cannot be held in memory or written.
void export_cells(const DecodedImage& decoded, const CellTable& cells, const std::string& stem,
                  const Frame& frame, uint32_t core_size_limit);

}  // namespace tmacut
