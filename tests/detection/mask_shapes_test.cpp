/*
 * Tests operations on binary masks: distance to the background, hole filling, closing and
 * labelling of connected parts. Shapes are drawn as rows of text, converted to masks and back, so
 * a failure prints as a picture. The distance transform is instead compared with an exhaustive
 * search on pseudo-random masks.
 */
#include "detection/mask_shapes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace tmacut {
namespace {

// The width comes from the first row, so all rows must have the same length; otherwise the
// row-major pixels would no longer line up with width and height.
Mask mask_from(const std::vector<std::string>& rows) {
  Mask mask{static_cast<uint32_t>(rows.empty() ? 0 : rows[0].size()),
            static_cast<uint32_t>(rows.size()),
            {}};
  for (const std::string& row : rows)
    for (const char c : row) mask.set.push_back(c == '#');
  return mask;
}

std::vector<std::string> rows_of(const Mask& mask) {
  std::vector<std::string> rows(mask.height, std::string(mask.width, '.'));
  for (uint32_t y = 0; y < mask.height; ++y)
    for (uint32_t x = 0; x < mask.width; ++x)
      if (mask.set[y * mask.width + x]) rows[y][x] = '#';
  return rows;
}

// The definition: the nearest unset pixel, inside the image or just outside it.
uint32_t brute_distance(const Mask& mask, uint32_t x, uint32_t y) {
  if (!mask.set[y * mask.width + x]) return 0;
  int64_t best = INT64_MAX;
  // The ranges run one pixel past the image on all sides, and that frame counts as unset. A fully
  // set mask thus still has finite distances: the pixel of a 1 x 1 mask gets 1. Signed 64-bit
  // coordinates make -1 valid.
  for (int64_t v = -1; v <= mask.height; ++v) {
    for (int64_t u = -1; u <= mask.width; ++u) {
      const bool outside = u < 0 || v < 0 || u >= mask.width || v >= mask.height;
      if (!outside && mask.set[v * mask.width + u]) continue;
      best = std::min(best, (u - x) * (u - x) + (v - y) * (v - y));
    }
  }
  return static_cast<uint32_t>(best);
}

class DistanceToBackground : public ::testing::TestWithParam<std::tuple<uint32_t, uint32_t, int>> {
};

TEST_P(DistanceToBackground, EqualsTheNearestUnsetPixelEverywhere) {
  const auto [width, height, fill_percent] = GetParam();
  // Seeding from the parameters makes a failing mask reproducible. The standard fixes the output
  // of mt19937, and taking the remainder avoids the library's distributions, whose results may
  // differ between platforms.
  std::mt19937 random(width * 131 + height * 7 + static_cast<uint32_t>(fill_percent));
  Mask mask{width, height, LargeVector<uint8_t>(static_cast<size_t>(width) * height)};
  for (uint8_t& pixel : mask.set) pixel = static_cast<int>(random() % 100) < fill_percent;
  const LargeVector<uint32_t> distance = squared_distance_to_background(mask);
  ASSERT_EQ(distance.size(), mask.set.size());
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      ASSERT_EQ(distance[y * width + x], brute_distance(mask, x, y)) << x << "," << y;
}

// The 0 x 0 mask checks empty input, and the one-pixel-high and one-pixel-wide masks check each
// direction alone. At 100 percent all pixels are set, because the remainder is at most 99, so only
// the frame outside supplies a background.
INSTANTIATE_TEST_SUITE_P(Masks, DistanceToBackground,
                         ::testing::Values(std::tuple{0u, 0u, 50}, std::tuple{1u, 1u, 100},
                                           std::tuple{17u, 1u, 90}, std::tuple{1u, 13u, 90},
                                           std::tuple{23u, 19u, 100}, std::tuple{31u, 29u, 97},
                                           std::tuple{40u, 25u, 70}, std::tuple{12u, 30u, 20}));

TEST(MaskShapes, HolesAreFilledButBaysOpenToTheEdgeAreNot) {
  // The ring's hole is filled around the single pixel inside it. The notch in the lower shape
  // reaches the image edge through unset pixels, so it stays.
  const Mask mask =
      mask_from({"#####..", "#...#..", "#.#.#..", "#####..", "...#...", "...#.#.", "...###."});
  EXPECT_EQ(rows_of(holes_filled(mask)),
            (std::vector<std::string>{"#####..", "#####..", "#####..", "#####..", "...#...",
                                      "...#.#.", "...###."}));
}

TEST(MaskShapes, OnlyHolesUpToTheGivenSizeAreFilled) {
  // The left hole has one pixel and the right one six, three in each of two rows. A limit of 5
  // fills only the first; a limit of 6 is inclusive and fills both.
  const Mask mask = mask_from({"########", "#.##...#", "####...#", "########"});
  EXPECT_EQ(rows_of(holes_filled(mask, 5)),
            (std::vector<std::string>{"########", "####...#", "####...#", "########"}));
  EXPECT_EQ(rows_of(holes_filled(mask, 6)),
            (std::vector<std::string>{"########", "########", "########", "########"}));
}

TEST(MaskShapes, ClosingBridgesGapsOfTwiceItsRadiusAndKeepsTheEdge) {
  // With radius 1 the gap of two columns is bridged and the gap of three is not. The pixel in the
  // bottom-left corner must survive, which it would not if the shrinking step treated the outside
  // as unset.
  const Mask mask = mask_from({".............", ".##..##...##.", ".##..##...##.", "#............"});
  EXPECT_EQ(rows_of(closed(mask, 1)), (std::vector<std::string>{".............", ".######...##.",
                                                                ".######...##.", "#............"}));
}

TEST(MaskShapes, ComponentsJoinAtCornersAndNumberInReadingOrder) {
  // The pixels at (0, 0) and (1, 1) touch only at a corner yet share label 1. Labels start at 1
  // because 0 marks the background.
  const Mask mask = mask_from({"#...#", ".#..#", "....#", "##..."});
  const Components components = connected_components(mask);
  EXPECT_EQ(components.count, 3u);
  EXPECT_EQ(std::vector<uint32_t>(components.label.begin(), components.label.end()),
            (std::vector<uint32_t>{1, 0, 0, 0, 2,  //
                                   0, 1, 0, 0, 2,  //
                                   0, 0, 0, 0, 2,  //
                                   3, 3, 0, 0, 0}));
}

}  // namespace
}  // namespace tmacut
