/*
 * Checks that a layout built from bare core centres keeps what was detected apart from what it
 * estimates, and that input it cannot arrange is reported as a failure.
 */
#include "grid/walk/lay_out_grid.hpp"

#include <gtest/gtest.h>

#include "grid/grid_fixtures.hpp"
#include "support/failure_message.hpp"

namespace tmacut {
namespace {

using testing::at;

CoreDetection found_cores(std::vector<Point> centres, uint32_t limit) {
  CoreDetection found;
  found.frame = testing::kGridFrame;
  found.core_size_limit = limit;
  found.cores.centres = std::move(centres);
  // Measured on the stored list, because `centres` has already been moved from.
  found.cores.spacing_ratio = spacing_ratio(found.cores.centres, limit);
  return found;
}

TEST(LayOutGrid, PlacesDetectedCentresAndEstimatesTheGap) {
  // A 3 x 4 grid with the core at row 1, column 2 missing.
  std::vector<Point> centres;
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 4; ++c) {
      // Columns step along x and rows along y, so the place left out is x = 100 + 100 * 2 = 300, y
      // = 100 + 100 * 1 = 200.
      if (!(r == 1 && c == 2)) centres.push_back(at(100 + 100 * c, 100 + 100 * r));
    }
  }
  const GridLayout grid = lay_out_grid(found_cores(centres, 80));
  EXPECT_EQ(grid.lines.rows.size(), 3u);
  EXPECT_EQ(grid.lines.columns.size(), 4u);
  // The gap stays empty in `detected`, with 11 of 12 filled, while `cells` holds all 12.
  EXPECT_EQ(filled_cell_count(grid.detected), 11u);
  EXPECT_FALSE(grid.detected[1][2].has_value());
  EXPECT_EQ(grid.cells[1][2], at(300, 200));
  EXPECT_EQ(filled_cell_count(grid.cells), 12u);
  EXPECT_EQ(grid.cells[0][0], at(100, 100));
}

TEST(LayOutGrid, NothingToArrangeIsAFailure) {
  EXPECT_EQ(testing::failure_message([] { lay_out_grid(found_cores({}, 80)); }), kCannotProcess);
  EXPECT_EQ(testing::failure_message([] {
              lay_out_grid(found_cores({at(5, 5), at(50, 5)}, 0));
            }),
            kCannotProcess);
}

}  // namespace
}  // namespace tmacut
