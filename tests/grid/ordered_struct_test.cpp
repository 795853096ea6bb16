/*
 * Checks the order that lines of centres are put in along each axis, and that only columns have
 * their own centres turned round.
 */
#include "grid/walk/ordered_struct.hpp"

#include <gtest/gtest.h>

#include "grid/grid_fixtures.hpp"

namespace tmacut {
namespace {

using testing::at;

TEST(OrderedStruct, RowsByTheirLowestCentreStably) {
  // The smallest y of each row is 110, 40, 60 and 40; the two rows at 40 keep their input order.
  const std::vector<GridLine> rows = {
      {at(10, 120), at(20, 110)}, {at(10, 40)}, {at(5, 80), at(30, 60)}, {at(50, 40)}};
  EXPECT_EQ(ordered_struct(rows, Axis::rows),
            (std::vector<GridLine>{
                {at(10, 40)}, {at(50, 40)}, {at(5, 80), at(30, 60)}, {at(10, 120), at(20, 110)}}));
}

TEST(OrderedStruct, ColumnsByTheirRightmostCentreAndReversed) {
  // The largest x is 305, 102 and 102, so the first column goes last and the tied pair keeps its
  // order.
  const std::vector<GridLine> columns = {{at(300, 90), at(305, 50), at(298, 10)},  // bottom to top
                                         {at(100, 90), at(102, 10)},
                                         {at(102, 70)}};
  EXPECT_EQ(
      ordered_struct(columns, Axis::columns),
      (std::vector<GridLine>{
          {at(102, 10), at(100, 90)}, {at(102, 70)}, {at(298, 10), at(305, 50), at(300, 90)}}));
}

TEST(OrderedStruct, EmptyInputGivesEmptyOutput) {
  EXPECT_TRUE(ordered_struct({}, Axis::rows).empty());
  EXPECT_TRUE(ordered_struct({}, Axis::columns).empty());
}

}  // namespace
}  // namespace tmacut
