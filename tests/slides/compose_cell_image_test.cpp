#include "slides/compose_cell_image.hpp"

#include <gtest/gtest.h>

#include "grid/slide_layout.hpp"
#include "support/png_fixtures.hpp"

namespace tmacut {
namespace {

// The composition as first written: the image copied onto a white canvas with
// a margin of side/2 at the left and top, then a plain square cut from it.
std::vector<uint8_t> canvas_reference(const DecodedImage& in, Point v, uint32_t divisor,
                                      uint32_t side) {
  const uint32_t half = side / 2;
  const uint32_t cw = in.width + side, ch = in.height + side;
  std::vector<uint8_t> canvas(3 * static_cast<size_t>(cw) * ch, 255);
  for (uint32_t y = 0; y < in.height; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      for (int k = 0; k < 3; ++k) {
        canvas[3 * (static_cast<size_t>(half + y) * cw + half + x) + k] =
            in.pixels[3 * (static_cast<size_t>(y) * in.width + x) + k];
      }
    }
  }
  const uint32_t x0 = v.x * divisor, y0 = v.y * divisor;
  std::vector<uint8_t> cell;
  for (uint32_t dy = 0; dy < side; ++dy) {
    for (uint32_t dx = 0; dx < side; ++dx) {
      for (int k = 0; k < 3; ++k)
        cell.push_back(canvas[3 * (static_cast<size_t>(y0 + dy) * cw + x0 + dx) + k]);
    }
  }
  return cell;
}

TEST(ComposeCellImage, MatchesTheWhiteCanvasCutForCentresAnywhere) {
  const DecodedImage image = testing::patterned_image(23, 17);
  for (const uint32_t divisor : {1u, 2u, 3u}) {
    const uint32_t width = 23 / divisor, height = 17 / divisor;
    for (const uint32_t side : {1u, 6u, 7u, 30u}) {
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const Point v{x, y};
          ASSERT_EQ(compose_cell_image(image, cell_square(v, divisor, side)).pixels,
                    canvas_reference(image, v, divisor, side))
              << "divisor " << divisor << " side " << side << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ComposeCellImage, EvenAndOddSidesPutTheCentreAtHalfTheSide) {
  const DecodedImage image = testing::patterned_image(40, 40);
  for (const uint32_t side : {10u, 11u}) {
    const CellImage cell = compose_cell_image(image, cell_square(Point{20, 20}, 1, side));
    ASSERT_EQ(cell.pixels.size(), 3u * side * side);
    const uint32_t h = side / 2;
    // Pixel (h, h) of the cell is the centre pixel (20, 20) of the image.
    EXPECT_EQ(cell.pixels[3 * (h * side + h)], image.pixels[3 * (20 * 40 + 20)]) << side;
    // h pixels before it; h - 1 after it for even sides, h for odd ones.
    EXPECT_EQ(cell.pixels[0], image.pixels[3 * ((20 - h) * 40 + 20 - h)]) << side;
    const uint32_t last = side - 1;
    EXPECT_EQ(cell.pixels[3 * (last * side + last)],
              image.pixels[3 * ((20 - h + last) * 40 + 20 - h + last)]);
  }
}

TEST(ComposeCellImage, IsWhiteOutsideTheImage) {
  const DecodedImage image = testing::flat_image(20, 20, 10, 20, 30);
  const CellImage corner = compose_cell_image(image, cell_square(Point{0, 0}, 1, 8));
  for (uint32_t dy = 0; dy < 8; ++dy) {
    for (uint32_t dx = 0; dx < 8; ++dx) {
      const uint8_t expected = dx >= 4 && dy >= 4 ? 10 : 255;
      EXPECT_EQ(corner.pixels[3 * (dy * 8 + dx)], expected) << dx << "," << dy;
    }
  }
  const CellImage far = compose_cell_image(
      image, cell_square(Point{19, 19}, 1, 8));  // 3 pixels left after the centre
  EXPECT_EQ(far.pixels[3 * (7 * 8 + 7)], 255);
  EXPECT_EQ(far.pixels[3 * (4 * 8 + 4)], 10);
}

}  // namespace
}  // namespace tmacut
