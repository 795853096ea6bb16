#include "pictures/contact_sheet.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/png_fixtures.hpp"

namespace tmacut {
namespace {

WorkingImage grey_working(uint32_t width, uint32_t height, uint32_t divisor) {
  WorkingImage working;
  working.width = width, working.height = height, working.divisor = divisor;
  working.rgb.assign(3 * static_cast<size_t>(width) * height, 128);
  return working;
}

// Each cell is the tile of its row and column; places without a cell are
// white. A grid whose sheet would take more memory than a page can use is
// not drawn at all: 250,000 places once took 9.1 GB.
TEST(ContactSheet, TilesCellsByPlaceAndIsNotDrawnPastItsMemory) {
  const WorkingImage working = grey_working(100, 80, 4);
  CellRecord cell;
  cell.row = 1, cell.column = 0, cell.square = {40, 40, 80};
  const std::vector<uint8_t> png = contact_sheet_png(working, {cell}, 2, 3);
  const testing::ReadPng read = testing::read_png_bytes(std::string(png.begin(), png.end()));
  ASSERT_EQ(read.width, 3 * kSheetTile);
  ASSERT_EQ(read.height, 2 * kSheetTile);
  const auto at = [&](uint32_t x, uint32_t y) { return read.pixels[3 * (y * read.width + x)]; };
  EXPECT_EQ(at(10, kSheetTile + 10), 128);  // the cell, at row B, column 1
  EXPECT_EQ(at(10, 10), 255);               // row A, column 1 holds no cell
  EXPECT_EQ(at(kSheetTile + 10, kSheetTile + 10), 255);

  EXPECT_TRUE(contact_sheet_png(working, {cell}, 300, 300).empty());
  EXPECT_TRUE(contact_sheet_png(working, {cell}, 1001, 1).empty());
}

}  // namespace
}  // namespace tmacut
