#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "export/cell_batch_writer.hpp"
#include "grid/cell_table.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// A cell to cut: its name ("C-12") and its square in the decoded slide.
struct CellToCut {
  std::string name;
  CellSquare square;
};

// The cells of the table, row by row, squares of the geometry around each
// centre.
std::vector<CellToCut> cells_to_cut(const CellTable& cells, const CellGeometry& geometry);

// Writes one PNG per non-empty cell into `folder` (empty, or ending in "/"),
// named by cell_file_name after the stem and the cell's grid position,
// squares of the geometry around each centre.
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
void export_cells(const DecodedImage& decoded, const CellTable& cells, const std::string& folder,
                  const std::string& stem, const CellGeometry& geometry,
                  const ExportProgress& progress = {});

// The same for cells given one by one (each its own square), in their order.
void export_cells(const DecodedImage& decoded, const std::vector<CellToCut>& cells,
                  const std::string& folder, const std::string& stem,
                  const ExportProgress& progress = {});

// The same with the cells' pixels from `source` (another copy of the slide,
// such as a finer level of its scan).
void export_cells(const CellSource& source, const std::vector<CellToCut>& cells,
                  const std::string& folder, const std::string& stem,
                  const ExportProgress& progress = {});

}  // namespace tmacut
