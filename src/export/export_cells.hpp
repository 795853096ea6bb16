#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "export/cell_batch_writer.hpp"
#include "grid/slide_layout.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut {

// The places (a layout's, or the cells made of them) as cells to cut, in
// their order: each named as the place is ("C-12"), with its square in the
// decoded slide.
template <typename Places>
std::vector<CellJob> cells_to_cut(const Places& places) {
  std::vector<CellJob> cells;
  for (const Place& place : places) cells.push_back({place.name(), place.square});
  return cells;
}

// Writes one PNG per cell into `folder` (empty, or ending in "/"), named by
// cell_file_name after the stem and the cell's name, each its own square.
//
// Cells are encoded on every usable processor into exclusively created,
// uniquely named temporary files, made durable together, then renamed over
// their names strictly in the cells' order (row by row for a grid found on
// the slide), so no cell appears before its
// bytes are on disk or before the cells that precede it. When cell k cannot
// be written, the cells before it are in place, none after it appears, no
// temporary file is left, and the failure names cell k and the system's
// reason.
// With `progress`, calls progress(cells written, cells in all) from the
// calling thread as the work goes on.
void export_cells(const DecodedImage& decoded, const std::vector<CellJob>& cells,
                  const std::string& folder, const std::string& stem,
                  const ExportProgress& progress = {});

// The same with the cells' files made by `writer` (from another copy of the
// slide, such as a finer level of its scan, or as OME-TIFF).
void export_cells(const CellWriter& writer, const std::vector<CellJob>& cells,
                  const std::string& folder, const std::string& stem,
                  const ExportProgress& progress = {});

}  // namespace tmacut
