// Detection, grid assignment and estimation on small working images made from
// the input: every outcome is either a grid whose cells all lie inside the
// image or a reported stop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "detection/collect_regions.hpp"
#include "detection/core_centres.hpp"
#include "detection/label_regions.hpp"
#include "detection/measure_cores.hpp"
#include "driver/failure_stop.hpp"
#include "export/cell_table.hpp"
#include "export/estimate_missing_cells.hpp"
#include "grid/assign_grid.hpp"
#include "preparation/select_threshold.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tmacut;
  if (size < 2) return 0;
  // First byte: width 1 .. 48; the rest: pixels, two levels per byte so that
  // shapes form, cut to whole rows.
  WorkingImage image;
  image.width = 1 + data[0] % 48;
  for (size_t i = 1; i < size; ++i) {
    image.luma.push_back(data[i] & 0x80 ? 240 : static_cast<uint8_t>(40 + (data[i] & 0x3F)));
  }
  image.height = static_cast<uint32_t>(image.luma.size() / image.width);
  image.luma.resize(static_cast<size_t>(image.width) * image.height);
  try {
    const uint8_t threshold = select_threshold(image);
    const auto regions = collect_regions(label_regions(image, threshold));
    const CoreMeasurement m = measure_cores(regions, image.width);
    const CoreCentres cores = find_core_centres(regions, m, image.width);
    if (cores.centres.size() > 40) return 0;  // keep the sweep short
    const Grid grid = assign_grid(cores.centres, m.core_size_limit, image.width, image.height, cores.spacing_ratio);
    const CellTable table = estimate_missing_cells(build_cell_table(grid.rows, grid.columns), image.width, image.height);
    for (const auto& row : table) {
      for (const Cell& cell : row) {
        if (cell && *cell >= image.width * image.height) std::abort();
      }
    }
  } catch (const FailureStop&) {
    // Reported stops are valid outcomes; this harness stands in for main.
  }
  return 0;
}
