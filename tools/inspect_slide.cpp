// inspect_slide: runs detection and grid assignment on one slide and prints
// what each stage found, for looking into slides that do not cut as expected.
//   inspect_slide SLIDE.png
#include <cstdio>

#include "driver/detect_cores.hpp"
#include "driver/failure_stop.hpp"
#include "export/cell_table.hpp"
#include "export/estimate_missing_cells.hpp"
#include "grid/assign_grid.hpp"
#include "preparation/decode_input_image.hpp"

int main(int argc, char** argv) {
  using namespace tmacut;
  if (argc != 2) {
    std::fprintf(stderr, "usage: inspect_slide SLIDE.png\n");
    return 2;
  }
  try {
    const DecodedImage decoded = decode_input_image(argv[1]);
    const CoreDetection found = detect_cores(decoded);
    const CoreMeasurement& m = found.measurement;
    const CoreCentres& cores = found.cores;
    std::printf("image %u x %u, divisor %u, working image %u x %u\n", decoded.width, decoded.height,
                found.divisor, found.width, found.height);
    std::printf("threshold %u, regions %u\n", found.threshold, found.region_count);
    std::printf("smallest core area %u, core size limit %u\n", m.min_core_area, m.core_size_limit);
    std::printf("centres %zu, spacing ratio %.9g\n", cores.centres.size(), cores.spacing_ratio);
    const Grid grid = assign_grid(cores.centres, m.core_size_limit, found.width, found.height,
                                  cores.spacing_ratio);
    const CellTable placed = build_cell_table(grid.rows, grid.columns);
    const CellTable estimated = estimate_missing_cells(placed, found.width, found.height);
    size_t placed_cells = 0, estimated_cells = 0;
    for (size_t r = 0; r < placed.size(); ++r) {
      for (size_t c = 0; c < placed[r].size(); ++c) {
        placed_cells += placed[r][c].has_value();
        estimated_cells += !placed[r][c] && estimated[r][c];
      }
    }
    std::printf("grid %zu rows x %zu columns, %zu cells placed, %zu estimated, cell side %u\n",
                grid.rows.size(), grid.columns.size(), placed_cells, estimated_cells,
                m.core_size_limit * found.divisor);
  } catch (const FailureStop& stop) {
    std::printf("stopped: %s\n", stop.message.c_str());
    return 1;
  }
  return 0;
}
