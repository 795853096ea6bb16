/*
 * Runs hand-written row and column lines through the table builder and compares the whole table,
 * with a row for each row line and a cell for each column line.
 */
#include "grid/cell_table.hpp"

#include <gtest/gtest.h>

#include "support/point_printer.hpp"

namespace tmacut {
namespace {

// Centres on one image row, told apart by x alone.
Point c(uint32_t x) {
  return Point{x, 0};
}

TEST(BuildCellTable, PlacesEachRowValueInTheFirstColumnHoldingIt) {
  struct Case {
    const char* name;
    std::vector<GridLine> rows, columns;
    CellTable table;
  };
  // In the missing-core case, 4 is the only value of row 1 and is found in column 1, so column 0
  // stays empty. In the repeated-value case both columns hold 7, and both rows put it in column 0.
  const Case cases[] = {
      {"complete 2 x 2",
       {{c(1), c(2)}, {c(3), c(4)}},
       {{c(1), c(3)}, {c(2), c(4)}},
       {{c(1), c(2)}, {c(3), c(4)}}},
      {"a missing core leaves its cell empty",
       {{c(1), c(2)}, {c(4)}},
       {{c(1)}, {c(2), c(4)}},
       {{c(1), c(2)}, {std::nullopt, c(4)}}},
      {"a value in no column is not placed",
       {{c(1), c(9)}},
       {{c(1)}, {c(2)}},
       {{c(1), std::nullopt}}},
      {"two centres of a row in one column: the later wins",
       {{c(1), c(2)}},
       {{c(1), c(2)}, {c(5)}},
       {{c(2), std::nullopt}}},
      {"a repeated value goes to the first column holding it",
       {{c(7)}, {c(7)}},
       {{c(5), c(7)}, {c(7)}},
       {{c(7), std::nullopt}, {c(7), std::nullopt}}},
      {"1 x 1", {{c(42)}}, {{c(42)}}, {{c(42)}}},
      {"no lines", {}, {}, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(build_cell_table(k.rows, k.columns), k.table) << k.name;
}

}  // namespace
}  // namespace tmacut
