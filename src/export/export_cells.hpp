#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "common/geometry.hpp"
#include "grid/cell_table.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// Writes one PNG per non-empty cell, named after the stem and the cell's grid
// position, squares of cell_side(core_size_limit, frame.divisor).
//
// Cells are encoded on every usable processor into exclusively created,
// uniquely named temporary files, made durable together, then renamed over
// their names strictly in row-major order, so no cell appears before its
// bytes are on disk or before the cells that precede it. When cell k cannot
// be written, the cells before it are in place, none after it appears, no
// temporary file is left, and the failure names cell k and the system's
// reason.
// With `progress`, calls progress(cells written, cells in all) from the
// calling thread as the work goes on.
using ExportProgress = std::function<void(size_t written, size_t total)>;
void export_cells(const DecodedImage& decoded, const CellTable& cells, const std::string& stem,
                  const Frame& frame, uint32_t core_size_limit,
                  const ExportProgress& progress = {});

}  // namespace tmacut
