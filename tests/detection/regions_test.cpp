/*
 * Checks two labellers against each other. Small drawings with known answers first pin down the
 * literal one: label_regions for whole images and check_region_id for a single fill. FindRegions
 * then runs find_regions and the literal path, label_regions followed by collect_regions, on the
 * same images and compares them region by region. The comparison is only worth as much as the
 * literal labelling, which is why that has tests of its own.
 */
#include "detection/regions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "detection/regions_reference.hpp"
#include "support/region_fixtures.hpp"

namespace tmacut {
namespace {

using testing::PixelIndex;

// Builds an image from rows of '#' (value 10, dark) and '.' (value 200).
WorkingImage image_from(const std::vector<std::string>& rows) {
  // The width comes from the first row alone, so all rows must be equally long; otherwise luma
  // would not hold width * height values.
  WorkingImage image;
  image.height = static_cast<uint32_t>(rows.size());
  image.width = rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size());
  for (const std::string& row : rows) {
    for (const char c : row) image.luma.push_back(c == '#' ? 10 : 200);
  }
  return image;
}

// The comparison is <=, so 100 is foreground at threshold 100 while 101 is not. The 101 splits the
// dark pixels into labels 2 and 3.
TEST(LabelRegions, ForegroundIsAtMostTheThreshold) {
  WorkingImage image;
  image.width = 5, image.height = 1;
  image.luma = {99, 100, 101, 100, 255};
  const LabelImage labels = label_regions(image, 100);
  EXPECT_EQ(labels.labels, (std::vector<int32_t>{2, 2, 0, 3, 0}));
  EXPECT_EQ(labels.region_count, 2u);
}

// In the second image the dark pixels have indices 2 and 3, neighbours in memory but not in the
// picture. In the bordered map of stride 4 they sit at cells 7 and 9, with border cell 8 between
// them.
TEST(LabelRegions, UsesFourNeighboursWithoutWrappingRows) {
  const LabelImage corner = label_regions(image_from({"#.", ".#"}), 100);
  EXPECT_EQ(corner.labels, (std::vector<int32_t>{2, 0, 0, 3}));
  const LabelImage wrap = label_regions(image_from({"..#", "#.."}), 100);
  EXPECT_EQ(wrap.labels, (std::vector<int32_t>{0, 0, 2, 3, 0, 0}));
}

// A row-by-row scan meets the two arms separately; they join only in the last row. The fill from
// the top left pixel must climb the right arm: 2 + 2 + 5 = 9 pixels.
TEST(LabelRegions, AUShapeOpeningUpwardsIsOneRegion) {
  const LabelImage u = label_regions(image_from({"#...#", "#...#", "#####"}), 100);
  EXPECT_EQ(u.region_count, 1u);
  EXPECT_EQ(std::count(u.labels.begin(), u.labels.end(), 2), 9);
}

TEST(LabelRegions, NumbersRegionsByTheirFirstPixelInRowMajorOrder) {
  const LabelImage labels = label_regions(image_from({
                                              "......#",
                                              "..#...#",
                                              "#.#....",
                                              "#......",
                                          }),
                                          100);
  EXPECT_EQ(labels.region_count, 3u);
  EXPECT_EQ(labels.labels[6], 2);       // topmost row comes first
  EXPECT_EQ(labels.labels[7 + 2], 3);   // then row 1
  EXPECT_EQ(labels.labels[14 + 0], 4);  // then row 2
}

// With no rows the scan range is empty, 1202 up to 1202; with no columns the scan meets border
// cells only. Neither size may read a pixel, as luma is empty.
TEST(LabelRegions, EmptyAndFullImages) {
  EXPECT_EQ(label_regions(image_from({"...", "..."}), 100).region_count, 0u);
  WorkingImage no_rows;
  no_rows.width = 1200;
  EXPECT_EQ(label_regions(no_rows, 100).region_count, 0u);
  WorkingImage no_columns;
  no_columns.height = 1200;
  EXPECT_EQ(label_regions(no_columns, 100).region_count, 0u);

  // One region covering the largest working image must not exhaust any stack.
  WorkingImage dark;
  dark.width = dark.height = 1999;
  dark.luma.assign(1999u * 1999u, 0);
  const LabelImage full = label_regions(dark, 50);
  EXPECT_EQ(full.region_count, 1u);
  EXPECT_TRUE(
      std::all_of(full.labels.begin(), full.labels.end(), [](int32_t l) { return l == 2; }));
}

TEST(CheckRegionId, LabelsOnlyTheConnectedUnlabelledCells) {
  // 3 x 2 pixels in a map of 4 rows of 4 cells (border -1).
  std::vector<int32_t> cells = {-1, -1, -1, -1,  //
                                -1, 1,  1,  0,   //
                                -1, 0,  5,  1,   //
                                -1, -1, -1, -1};
  // Cell 5 is the first pixel, and the offsets are those of stride 4. Cell 11 keeps its 1 because
  // its neighbours are 0, 5 and border, so the fill never reaches it.
  check_region_id(cells, 5, {-4, 1, 4, -1}, 7);
  EXPECT_EQ(cells,
            (std::vector<int32_t>{-1, -1, -1, -1, -1, 7, 7, 0, -1, 0, 5, 1, -1, -1, -1, -1}));
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

TEST(FindRegions, GivesTheRegionsCollectedFromTheLabelImage) {
  uint32_t seed = 5;
  const auto noise = [&](uint32_t width, uint32_t height) {
    WorkingImage image;
    image.width = width, image.height = height;
    // The seed is shared by all noise images and carries on from one to the next, so reordering
    // the noise calls changes their pixels, while repeated runs see the same ones.
    for (uint32_t i = 0; i < width * height; ++i)
      image.luma.push_back(static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24));
    return image;
  };
  const std::vector<WorkingImage> images = {
      image_from({"#.#", ".#.", "###"}),
      image_from({"...."}),
      image_from({"#"}),
      // Runs that meet only diagonally, one run under two, two under one,
      // a spiral whose arms join late, and rows that touch the edges.
      image_from({"#.#.##", ".#.#..", "######", "#....#", "##..##"}),
      image_from({"#######", "#.....#", "#.###.#", "#.#.#.#", "#.#...#", "#.#####"}),
      image_from({"##.##.##", "#..#..##", "########"}),
      noise(61, 37),
      noise(1, 50),
      noise(50, 1),
  };
  for (const WorkingImage& image : images) {
    // Drawings look the same at 10 and 100, and are wholly foreground at 200 and 255. Noise gives
    // a different pattern at each of the lower thresholds.
    for (const uint8_t threshold : {10, 100, 200, 255}) {
      const std::vector<Region> fast = find_regions(image, threshold);
      const LabelImage labels = label_regions(image, threshold);
      const std::vector<Region> literal = collect_regions(labels);
      // Must stop the test on a mismatch, since the loop below indexes both lists with k.
      ASSERT_EQ(fast.size(), literal.size());
      for (size_t k = 0; k < fast.size(); ++k) {
        EXPECT_EQ(fast[k].label, literal[k].label);
        EXPECT_EQ(fast[k].runs, literal[k].runs);
        // The runs list every pixel of the label, in ascending order.
        std::vector<PixelIndex> labelled;
        for (size_t i = 0; i < labels.labels.size(); ++i)
          if (labels.labels[i] == literal[k].label) labelled.push_back(static_cast<PixelIndex>(i));
        EXPECT_EQ(testing::pixels_of(fast[k], image.width), labelled);
      }
    }
  }
}

}  // namespace
}  // namespace tmacut
