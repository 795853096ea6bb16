#include "grid/walk/estimate_missing_cells.hpp"

#include <gtest/gtest.h>

#include "support/point_printer.hpp"

namespace tmacut {
namespace {

constexpr uint32_t kW = 1000, kH = 800;
constexpr Frame kFrame{kW, kH, 1};
Cell at(uint32_t x, uint32_t y) {
  return Point{x, y};
}
const Cell empty = std::nullopt;

TEST(EstimateMissingCells, AFullTableIsUnchanged) {
  const CellTable table = {{at(10, 10), at(110, 12)}, {at(9, 110), at(111, 109)}};
  EXPECT_EQ(estimate_missing_cells(table, kFrame), table);
}

TEST(EstimateMissingCells, InteriorCellTakesXFromItsSidesAndYFromAboveAndBelow) {
  const CellTable table = {{at(100, 100), at(201, 99), at(300, 100)},
                           {at(99, 200), empty, at(302, 201)},
                           {at(100, 300), at(204, 302), at(300, 300)}};
  EXPECT_EQ(estimate_missing_cells(table, kFrame)[1][1], at(200, 200));  // (99+302)/2, (99+302)/2
}

TEST(EstimateMissingCells, WithOneSideMissingTheUpDownPairGivesBothCoordinates) {
  // Two horizontally adjacent gaps: neither has both side neighbours in scan A,
  // so scan B fills each from its up and down neighbours.
  const CellTable table = {{at(100, 100), at(200, 100), at(300, 100), at(400, 100)},
                           {at(100, 200), empty, empty, at(400, 200)},
                           {at(100, 300), at(204, 301), at(306, 300), at(400, 300)}};
  const CellTable estimated = estimate_missing_cells(table, kFrame);
  EXPECT_EQ(estimated[1][1], at(202, 200));
  EXPECT_EQ(estimated[1][2], at(303, 200));
}

TEST(EstimateMissingCells, EdgeCellsAreInterpolatedAlongTheEdge) {
  const CellTable table = {{at(100, 100), empty, at(301, 104)},
                           {at(100, 200), at(200, 200), at(300, 200)}};
  EXPECT_EQ(estimate_missing_cells(table, kFrame)[0][1], at(200, 102));
}

TEST(EstimateMissingCells, CornersAreExtrapolatedFromTwoCellsInALine) {
  const CellTable table = {{empty, at(200, 100), at(300, 104)},
                           {at(100, 200), at(200, 200), at(300, 200)}};
  EXPECT_EQ(estimate_missing_cells(table, kFrame)[0][0], at(100, 96));
  // Equal values in the right pair are passed over: the pair below is used.
  const CellTable equal = {{empty, at(200, 100), at(200, 100)},
                           {at(104, 200), at(0, 0), at(0, 0)},
                           {at(100, 300), at(0, 0), at(0, 0)}};
  EXPECT_EQ(estimate_missing_cells(equal, kFrame)[0][0], at(108, 100));
}

TEST(EstimateMissingCells, ExtrapolationIsClampedToTheImage) {
  const CellTable left = {{empty, at(5, 100), at(40, 100)}};
  EXPECT_EQ(estimate_missing_cells(left, kFrame)[0][0], at(0, 100));
  const CellTable bottom = {{at(50, kH - 10)}, {at(50, kH - 2)}, {empty}};
  EXPECT_EQ(estimate_missing_cells(bottom, kFrame)[2][0], at(50, kH - 1));
}

TEST(EstimateMissingCells, TwoByTwoWithOneMissingStaysEmpty) {
  const CellTable table = {{at(100, 100), at(200, 100)}, {at(100, 200), empty}};
  EXPECT_EQ(estimate_missing_cells(table, kFrame), table);
}

TEST(EstimateMissingCells, LaterIterationsExtrapolateFromEarlierEstimates) {
  const CellTable row = {{at(100, 50), at(200, 52), empty, empty, empty}};
  EXPECT_EQ(estimate_missing_cells(row, kFrame),
            (CellTable{{at(100, 50), at(200, 52), at(300, 54), at(400, 56), at(500, 58)}}));
}

TEST(EstimateMissingCells, AHoleWithoutOppositeOrInLineNeighboursStaysEmpty) {
  // A 3 x 3 hole inside a full ring: every hole cell has known neighbours on
  // two adjacent sides only, and each line of two through it reaches the border.
  CellTable table(5, std::vector<Cell>(5));
  for (uint32_t r = 0; r < 5; ++r) {
    for (uint32_t c = 0; c < 5; ++c) {
      if (r == 0 || r == 4 || c == 0 || c == 4) table[r][c] = at(100 + 100 * c, 100 + 100 * r);
    }
  }
  EXPECT_EQ(estimate_missing_cells(table, kFrame), table);
}

}  // namespace
}  // namespace tmacut
