/*
 * Takes one slide from its file to cell images: decode, detect, lay out, export. Each stage works
 * on the result of the one before, and the status line is updated ahead of each.
 */
#include "pipeline/process_image.hpp"

#include "detection/detect_cores.hpp"
#include "export/export_cells.hpp"
#include "grid/slide_layout.hpp"
#include "grid/walk/lay_out_grid.hpp"
#include "preparation/prepare_slide.hpp"

namespace tmacut {

void process_image(const std::string& path, const std::string& stem, ProgressLine& status,
                   const std::string& file) {
  status.show(file + ": decoding");
  PreparedSlide slide = prepare_slide(path);
  status.show(file + ": finding cores");
  const CoreDetection found = detect_cores(slide.working);
  slide.working = {};  // only detection needs it
  status.show(file + ": laying out the grid");
  const GridLayout grid = lay_out_grid(found);
  status.show(file + ": writing cells");
  const auto written = [&](size_t done, size_t total) {
    status.show(file + ": " + std::to_string(done) + " of " + std::to_string(total) +
                " cells written");
  };
  // Carries the reduction used in detection and the core size limit over to the layout of the
  // places.
  const CellGeometry geometry{found.frame.divisor, found.core_size_limit};
  // An inactive status line gets an empty callback, so no progress text is built.
  export_cells(slide.decoded, cells_to_cut(found_layout(grid, geometry).places), "./output/", stem,
               status.active() ? ExportProgress(written) : ExportProgress());
}

}  // namespace tmacut
