#pragma once
#include <cstdint>
#include <string>

#include "export/cell_table.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// Writes one image per non-empty cell, rows top to bottom and cells left to
// right, named after the stem and the cell's grid position.
void export_cells(const DecodedImage& decoded, const CellTable& table, const std::string& stem,
                  uint32_t width, uint32_t n, uint32_t core_size_limit);

}  // namespace tmacut
