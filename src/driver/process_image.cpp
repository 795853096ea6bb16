/*
 * Takes one slide through preparation, detection, grid layout and export in turn, each stage
 * working from what earlier ones returned.
 */
#include "driver/process_image.hpp"

#include "detection/detect_cores.hpp"
#include "export/export_cells.hpp"
#include "grid/lay_out_grid.hpp"
#include "preparation/prepare_slide.hpp"

namespace tmacut {

void process_image(const std::string& path, const std::string& stem) {
  PreparedSlide slide = prepare_slide(path);
  const CoreDetection found = detect_cores(slide.working);
  slide.working = {};  // only detection needs it
  const GridLayout grid = lay_out_grid(found);
  // Cells are cut from the decoded pixels, so these must outlive the working image.
  export_cells(slide.decoded, grid.cells, stem, found.frame, found.measurement.core_size_limit);
}

}  // namespace tmacut
