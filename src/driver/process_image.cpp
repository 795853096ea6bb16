#include "driver/process_image.hpp"

#include "driver/detect_cores.hpp"
#include "driver/failure_stop.hpp"
#include "export/cell_table.hpp"
#include "export/estimate_missing_cells.hpp"
#include "export/export_cells.hpp"
#include "grid/assign_grid.hpp"
#include "preparation/decode_input_image.hpp"

namespace tmacut {

void process_image(const std::string& path, const std::string& stem) {
  const DecodedImage decoded = decode_input_image(path);
  const CoreDetection found = detect_cores(decoded);
  const uint32_t limit = found.measurement.core_size_limit;
  // No core, or no core of sensible shape to size the images by: nothing to cut.
  if (limit == 0 || found.cores.centres.empty()) failure_stop(kCannotProcess);

  const Grid grid = assign_grid(found.cores.centres, limit, found.width, found.height, found.cores.spacing_ratio);
  const CellTable table =
      estimate_missing_cells(build_cell_table(grid.rows, grid.columns), found.width, found.height);
  export_cells(decoded, table, stem, found.width, found.divisor, limit);
}

}  // namespace tmacut
