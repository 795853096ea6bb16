// inspect_slide: runs detection and grid assignment on one slide and prints
// what each stage found, for looking into slides that do not cut as expected.
//   inspect_slide SLIDE.png
#include <cstdio>

#include "detection/collect_regions.hpp"
#include "detection/core_centres.hpp"
#include "detection/label_regions.hpp"
#include "detection/measure_cores.hpp"
#include "driver/failure_stop.hpp"
#include "export/cell_table.hpp"
#include "export/estimate_missing_cells.hpp"
#include "grid/assign_grid.hpp"
#include "preparation/decode_input_image.hpp"
#include "preparation/make_working_image.hpp"
#include "preparation/scale_divisor.hpp"
#include "preparation/select_threshold.hpp"

int main(int argc, char** argv) {
  using namespace tmacut;
  if (argc != 2) {
    std::fprintf(stderr, "usage: inspect_slide SLIDE.png\n");
    return 2;
  }
  try {
    const DecodedImage decoded = decode_input_image(argv[1]);
    const uint32_t n = scale_divisor(decoded.width, decoded.height);
    const WorkingImage working = make_working_image(decoded, n);
    std::printf("image %u x %u, divisor %u, working image %u x %u\n", decoded.width, decoded.height, n,
                working.width, working.height);
    const uint8_t threshold = select_threshold(working);
    const LabelImage labels = label_regions(working, threshold);
    std::printf("threshold %u, regions %u\n", threshold, labels.region_count);
    const std::vector<Region> regions = collect_regions(labels);
    const CoreMeasurement m = measure_cores(regions, working.width);
    std::printf("smallest core area %u, core size limit %u\n", m.min_core_area, m.core_size_limit);
    const CoreCentres cores = find_core_centres(regions, m, working.width);
    std::printf("centres %zu, spacing ratio %.9g\n", cores.centres.size(), cores.spacing_ratio);
    const Grid grid = assign_grid(cores.centres, m.core_size_limit, working.width, working.height,
                                  cores.spacing_ratio);
    const CellTable placed = build_cell_table(grid.rows, grid.columns);
    const CellTable estimated = estimate_missing_cells(placed, working.width, working.height);
    size_t placed_cells = 0, estimated_cells = 0;
    for (size_t r = 0; r < placed.size(); ++r) {
      for (size_t c = 0; c < placed[r].size(); ++c) {
        placed_cells += placed[r][c].has_value();
        estimated_cells += !placed[r][c] && estimated[r][c];
      }
    }
    std::printf("grid %zu rows x %zu columns, %zu cells placed, %zu estimated, cell side %u\n",
                grid.rows.size(), grid.columns.size(), placed_cells, estimated_cells,
                m.core_size_limit * n);
  } catch (const FailureStop& stop) {
    std::printf("stopped: %s\n", stop.message.c_str());
    return 1;
  }
  return 0;
}
