/*
 * Checks the full path of a cell image: the ./output/ folder, the stem unchanged even with dots in
 * it, then row letters and column number.
 */
#include "export/cell_image_path.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

TEST(CellImagePath, Examples) {
  EXPECT_EQ(cell_image_path("slide7", 0, 0), "./output/slide7_A-1.png");
  EXPECT_EQ(cell_image_path("slide7", 2, 11), "./output/slide7_C-12.png");
  EXPECT_EQ(cell_image_path("slide7", 1, 9), "./output/slide7_B-10.png");
  EXPECT_EQ(cell_image_path("a.b", 25, 0), "./output/a.b_Z-1.png");
  EXPECT_EQ(cell_image_path(".png", 0, 99), "./output/.png_A-100.png");
}

// There is no zero digit: after Z (25) comes AA (26), not BA, which is 52.
TEST(RowLetters, ContinueLikeSpreadsheetColumnsAfterZ) {
  const std::pair<uint32_t, const char*> cases[] = {{0, "A"},   {25, "Z"},   {26, "AA"},  {27, "AB"},
                                                    {51, "AZ"}, {52, "BA"},  {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [row, letters] : cases) EXPECT_EQ(row_letters(row), letters) << row;
}

}  // namespace
}  // namespace tmacut
