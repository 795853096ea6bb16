/*
 * Checks the step from a grid of centres to named places on the slide, then the rounding that
 * turns a centre and a size into a whole-pixel square. The two meet in cell_square, which
 * square_around must match for whole centres.
 */
#include "grid/slide_layout.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

TEST(FoundLayout, PlacesEveryCellHoldingACentreRowByRowWithItsSquare) {
  // Row A: a core, then an estimate; row B: nothing, then a core.
  GridLayout grid;
  grid.detected = {{Point{4, 4}, std::nullopt}, {std::nullopt, Point{14, 10}}};
  // A-2 has a centre here but none in detected, which is what makes its place estimated; B-1 is
  // empty in both and gets no place, leaving three.
  grid.cells = {{Point{4, 4}, Point{14, 4}}, {std::nullopt, Point{14, 10}}};
  grid.blocks = {GridBlock{0, 0, 2, 2, 10, 0, 0, 6, 3}};  // walked as a lattice
  const CellGeometry geometry{2, 5};                      // squares of 10
  const SlideLayout layout = found_layout(grid, geometry);
  EXPECT_EQ(layout.rows, 2u);
  EXPECT_EQ(layout.columns, 2u);
  ASSERT_EQ(layout.blocks.size(), 1u);
  EXPECT_EQ(layout.blocks[0].row_step_y, 6);
  EXPECT_EQ(layout.blocks[0].cores, 3u);
  ASSERT_EQ(layout.places.size(), 3u);
  const char* names[] = {"A-1", "A-2", "B-2"};
  const bool estimated[] = {false, true, false};
  const Point centres[] = {{4, 4}, {14, 4}, {14, 10}};
  for (size_t k = 0; k < 3; ++k) {
    const Place& place = layout.places[k];
    EXPECT_EQ(place.name(), names[k]);
    EXPECT_EQ(place.estimated, estimated[k]) << names[k];
    // Place centres are in slide pixels, twice the grid's: (14, 10) becomes (28, 20). The square
    // is still asked for with the unscaled centre.
    EXPECT_EQ(place.centre.x, centres[k].x * 2.0) << names[k];
    EXPECT_EQ(place.centre.y, centres[k].y * 2.0) << names[k];
    EXPECT_EQ(place.size, 10);
    EXPECT_EQ(place.square, geometry.square(centres[k])) << names[k];
  }
}

TEST(SquareAround, IsTheFoundGridsSquareForAWholeCentreAndRoundsTheRest) {
  struct Case {
    const char* name;
    Position centre;
    double size;
    CellSquare square;
  };
  // All these corners fit centre - side / 2 with halves rounded up, below zero too: 10 - 2.5 = 7.5
  // gives 8, and 0 - 2.5 gives -2, not -3. The side is rounded first and is at least 1.
  const Case cases[] = {
      {"an even side", {10, 20}, 4, {8, 18, 4}},
      {"an odd side stays centred on its pixel", {10, 20}, 5, {8, 18, 5}},
      {"past the left and top edges too", {0, 1}, 5, {-2, -1, 5}},
      {"a size is rounded to the nearest pixel", {10, 10}, 4.4, {8, 8, 4}},
      {"half a pixel off the centre rounds up", {10.5, 10.5}, 4, {9, 9, 4}},
      {"a place smaller than a pixel is one pixel", {3, 3}, 0.2, {3, 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(square_around(c.centre, c.size), c.square) << c.name;
  for (const Point centre : {Point{0, 0}, Point{1, 7}, Point{30, 2}})
    for (const uint32_t side : {1u, 4u, 5u})
      EXPECT_EQ(square_around({double(centre.x), double(centre.y)}, side),
                cell_square(centre, 1, side))
          << centre.x << "," << centre.y << " side " << side;
}

}  // namespace
}  // namespace tmacut
