#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "detection/detect_cores.hpp"
#include "detection/stain_image.hpp"
#include "export/export_cells.hpp"
#include "grid/fit_reference_grid.hpp"
#include "preparation/working_image.hpp"
#include "records/cell_records.hpp"
#include "records/grid_file.hpp"

namespace tmacut {

// A place of a grid given from outside (a file, or a reference section laid
// on this slide), where it lies on this slide: centre and side in the
// decoded slide's pixels, and whether a core is there (the file says so, or
// a core was found on it).
struct PlaceOnSlide {
  const GridPlace* place = nullptr;
  double centre_x = 0, centre_y = 0, side = 0;
  bool holds_core = true;
};

// The places as cells, row by row as the grid gives them: a place with a
// core is "detected", one without "estimated"; each with its tissue share,
// the stain above `threshold` within the square's inscribed circle.
std::vector<CellRecord> cells_from_places(const std::vector<PlaceOnSlide>& places,
                                          const WorkingImage& working, const StainImage& stain,
                                          int32_t threshold);

// The cells of a grid given in a file: every place with bounds, at the
// file's coordinates divided by `scale` (the file's units per pixel of the
// decoded slide), as big as its larger side; a place the file marks missing
// is estimated. `without_bounds` receives how many places had none.
std::vector<CellRecord> given_grid_cells(const GridFile& grid, double scale,
                                         const WorkingImage& working, const StainImage& stain,
                                         int32_t threshold, size_t& without_bounds);

// A reference's grid laid on the cores found on this slide: each place of
// the reference with bounds becomes a cell named as the reference names it,
// on the core found there (detected) or where the fit puts it (estimated),
// squares of `side`. None when the cores cannot be laid on the reference.
struct ReferenceCells {
  std::vector<CellRecord> cells;
  ReferenceFit fit;
  size_t off_slide = 0;  // places of the reference wholly off the slide, not cells
};
std::optional<ReferenceCells> reference_grid_cells(const GridFile& reference,
                                                   const CoreDetection& found, double scale,
                                                   uint32_t side, const WorkingImage& working,
                                                   const StainImage& stain, int32_t threshold);

// The cells as squares to cut, each its own size.
std::vector<CellToCut> cells_to_cut(const std::vector<CellRecord>& cells);

}  // namespace tmacut
