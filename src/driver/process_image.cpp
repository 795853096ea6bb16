#include "driver/process_image.hpp"

#include "detection/detect_cores.hpp"
#include "export/export_cells.hpp"
#include "grid/lay_out_grid.hpp"
#include "preparation/decode_input_image.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

void process_image(const std::string& path, const std::string& stem) {
  const DecodedImage decoded = decode_input_image(path);
  // The working image lives only as long as detection needs it.
  const CoreDetection found = detect_cores(make_working_image(decoded));
  const GridLayout grid = lay_out_grid(found);
  export_cells(decoded, grid.cells, stem, found.frame, found.measurement.core_size_limit);
}

}  // namespace tmacut
