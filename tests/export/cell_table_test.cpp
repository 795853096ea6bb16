/*
 * Checks how row and column lines combine into a table with one optional value per row and column.
 */
#include "export/cell_table.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

TEST(BuildCellTable, PlacesEachRowValueInTheFirstColumnHoldingIt) {
  struct Case {
    const char* name;
    std::vector<GridLine> rows, columns;
    CellTable table;
  };
  // In the "later wins" case, 1 and 2 both belong to column 0, so 2 overwrites 1 and column 1
  // stays empty.
  const Case cases[] = {
      {"complete 2 x 2", {{1, 2}, {3, 4}}, {{1, 3}, {2, 4}}, {{1, 2}, {3, 4}}},
      {"a missing core leaves its cell empty", {{1, 2}, {4}}, {{1}, {2, 4}}, {{1, 2}, {std::nullopt, 4}}},
      {"a value in no column is not placed", {{1, 9}}, {{1}, {2}}, {{1, std::nullopt}}},
      {"two centres of a row in one column: the later wins", {{1, 2}}, {{1, 2}, {5}}, {{2, std::nullopt}}},
      {"a repeated value goes to the first column holding it", {{7}, {7}}, {{5, 7}, {7}}, {{7, std::nullopt}, {7, std::nullopt}}},
      {"1 x 1", {{42}}, {{42}}, {{42}}},
      {"no lines", {}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_cell_table(c.rows, c.columns), c.table) << c.name;
}

}  // namespace
}  // namespace tmacut
