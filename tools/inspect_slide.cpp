// inspect_slide: runs detection and grid assignment on one slide and prints
// what each stage found, for looking into slides that do not cut as expected.
//   inspect_slide SLIDE.png
#include <cstdio>

#include "common/failure.hpp"
#include "detection/detect_cores.hpp"
#include "grid/slide_layout.hpp"
#include "grid/walk/lay_out_grid.hpp"
#include "preparation/prepare_slide.hpp"
#include "slides/compose_cell_image.hpp"

// Runs the stages in order on the one slide named: preparation, detection, then the grid.
// Detection's figures are printed before the grid is laid out, so when the layout stops with a
// FailureStop they are already there to explain it. A stop prints its message to standard output
// and gives exit status 1; a wrong number of arguments gives the usage and status 2.
int main(int argc, char** argv) {
  using namespace tmacut;
  if (argc != 2) {
    std::fprintf(stderr, "usage: inspect_slide SLIDE.png\n");
    return 2;
  }
  try {
    const PreparedSlide slide = prepare_slide(argv[1]);
    const DecodedImage& decoded = slide.decoded;
    const CoreDetection found = detect_cores(slide.working);
    const CoreMeasurement& m = found.by_threshold->measurement;
    const CoreCentres& cores = found.cores;
    std::printf("image %u x %u, divisor %u, working image %u x %u\n", decoded.width, decoded.height,
                found.frame.divisor, found.frame.width, found.frame.height);
    std::printf("threshold %u, regions %u\n", found.by_threshold->threshold, found.region_count);
    std::printf("smallest core area %u, core size limit %u\n", m.min_core_area, m.core_size_limit);
    std::printf("centres %zu, spacing ratio %.9g\n", cores.centres.size(), cores.spacing_ratio);
    const GridLayout grid = lay_out_grid(found);
    // Detected cells are counted apart from the final ones, so the difference is the number
    // estimated: 45 detected and 48 filled print as 45 placed, 3 estimated.
    const size_t placed = filled_cell_count(grid.detected);
    std::printf("grid %zu rows x %zu columns, %zu cells placed, %zu estimated, cell side %u\n",
                grid.lines.rows.size(), grid.lines.columns.size(), placed,
                filled_cell_count(grid.cells) - placed,
                cell_side(m.core_size_limit, found.frame.divisor));
  } catch (const FailureStop& stop) {
    std::printf("stopped: %s\n", stop.message.c_str());
    return 1;
  }
  return 0;
}
