/*
 * Checks that assign_grid sorts a list of core centres into rows and, separately, into columns.
 * The main test lays out a sheared grid with one gap, compares one row and one column point by
 * point, then pools the lines of each direction and holds them against the input, so a lost or
 * doubled centre shows. The second test passes an empty list.
 */
#include "grid/walk/assign_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "grid/grid_fixtures.hpp"

namespace tmacut {
namespace {

using testing::at;
using testing::kGridFrame;

// Positions in row-major order, to compare lists regardless of their order.
std::vector<Point> sorted(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return points;
}

TEST(AssignGrid, RowsTopDownAndColumnsLeftToRightWithEveryCentreOnce) {
  // A slightly sheared 3 x 4 grid with the core at row 1, column 2 missing.
  std::vector<Point> centres;
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 4; ++c) {
      if (!(r == 1 && c == 2)) centres.push_back(at(100 + 100 * c + 3 * r, 100 + 100 * r + 2 * c));
    }
  }
  const Grid grid = assign_grid(centres, 80, kGridFrame, 100.0f / 80.0f);
  ASSERT_EQ(grid.rows.size(), 3u);
  ASSERT_EQ(grid.columns.size(), 4u);
  // The gap leaves no placeholder in the line: (203, 202) in column 1 is followed directly by
  // (403, 206) in column 3.
  EXPECT_EQ(grid.rows[1], (GridLine{at(103, 200), at(203, 202), at(403, 206)}));
  EXPECT_EQ(grid.columns[2], (GridLine{at(300, 104), at(306, 304)}));
  for (const auto* lines : {&grid.rows, &grid.columns}) {
    std::vector<Point> all;
    for (const GridLine& line : *lines) all.insert(all.end(), line.begin(), line.end());
    EXPECT_EQ(sorted(all), sorted(centres));
  }
}

TEST(AssignGrid, NoCentresGiveNoLines) {
  const Grid grid = assign_grid({}, 0, kGridFrame, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(grid.rows.empty());
  EXPECT_TRUE(grid.columns.empty());
}

}  // namespace
}  // namespace tmacut
