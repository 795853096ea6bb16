/*
 * Checks how a stem and a zero-based row and column become a file name: letters for the row, a
 * number from 1 for the column.
 */
#include "export/cell_file_name.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

TEST(CellFileName, Examples) {
  const auto file = [](const char* stem, uint32_t row, uint32_t column) {
    return cell_file_name(stem, cell_name(row, column));
  };
  EXPECT_EQ(file("slide7", 0, 0), "slide7_A-1.png");
  EXPECT_EQ(file("slide7", 2, 11), "slide7_C-12.png");
  EXPECT_EQ(file("slide7", 1, 9), "slide7_B-10.png");
  EXPECT_EQ(file("a.b", 25, 0), "a.b_Z-1.png");
  EXPECT_EQ(file(".png", 0, 99), ".png_A-100.png");
}

// One and two letters cover 26 + 676 = 702 rows, indices 0 to 701, so 702 is the first to need
// three.
TEST(RowLetters, ContinueLikeSpreadsheetColumnsAfterZ) {
  const std::pair<uint32_t, const char*> cases[] = {{0, "A"},    {25, "Z"},   {26, "AA"},
                                                    {27, "AB"},  {51, "AZ"},  {52, "BA"},
                                                    {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [row, letters] : cases) EXPECT_EQ(row_letters(row), letters) << row;
}

}  // namespace
}  // namespace tmacut
