#include "driver/process_image.hpp"

#include "detection/collect_regions.hpp"
#include "detection/core_centres.hpp"
#include "detection/label_regions.hpp"
#include "detection/measure_cores.hpp"
#include "driver/failure_stop.hpp"
#include "export/cell_table.hpp"
#include "export/estimate_missing_cells.hpp"
#include "export/export_cells.hpp"
#include "grid/assign_grid.hpp"
#include "preparation/decode_input_image.hpp"
#include "preparation/make_working_image.hpp"
#include "preparation/scale_divisor.hpp"
#include "preparation/select_threshold.hpp"

namespace tmacut {

void process_image(const std::string& path, const std::string& stem) {
  const DecodedImage decoded = decode_input_image(path);
  const uint32_t n = scale_divisor(decoded.width, decoded.height);

  CoreCentres cores;
  CoreMeasurement measurement;
  uint32_t width = 0, height = 0;
  {
    // Detection data is released before the export allocates its images.
    const WorkingImage working = make_working_image(decoded, n);
    width = working.width;
    height = working.height;
    const uint8_t threshold = select_threshold(working);
    const std::vector<Region> regions = collect_regions(label_regions(working, threshold));
    measurement = measure_cores(regions, width);
    cores = find_core_centres(regions, measurement, width);
  }
  // No core, or no core of sensible shape to size the images by: nothing to cut.
  if (measurement.core_size_limit == 0 || cores.centres.empty()) failure_stop(kCannotProcess);

  const Grid grid =
      assign_grid(cores.centres, measurement.core_size_limit, width, height, cores.spacing_ratio);
  const CellTable table = estimate_missing_cells(build_cell_table(grid.rows, grid.columns), width, height);
  export_cells(decoded, table, stem, width, n, measurement.core_size_limit);
}

}  // namespace tmacut
