#include "detection/regions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tmacut {
namespace {

// Builds an image from rows of '#' (value 10, dark) and '.' (value 200).
WorkingImage image_from(const std::vector<std::string>& rows) {
  WorkingImage image;
  image.height = static_cast<uint32_t>(rows.size());
  image.width = rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size());
  for (const std::string& row : rows) {
    for (const char c : row) image.luma.push_back(c == '#' ? 10 : 200);
  }
  return image;
}

TEST(LabelRegions, ForegroundIsAtMostTheThreshold) {
  WorkingImage image;
  image.width = 5, image.height = 1;
  image.luma = {99, 100, 101, 100, 255};
  const LabelImage labels = label_regions(image, 100);
  EXPECT_EQ(labels.labels, (std::vector<int32_t>{2, 2, 0, 3, 0}));
  EXPECT_EQ(labels.region_count, 2u);
}

TEST(LabelRegions, UsesFourNeighboursWithoutWrappingRows) {
  const LabelImage corner = label_regions(image_from({"#.", ".#"}), 100);
  EXPECT_EQ(corner.labels, (std::vector<int32_t>{2, 0, 0, 3}));
  const LabelImage wrap = label_regions(image_from({"..#", "#.."}), 100);
  EXPECT_EQ(wrap.labels, (std::vector<int32_t>{0, 0, 2, 3, 0, 0}));
}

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
  EXPECT_TRUE(std::all_of(full.labels.begin(), full.labels.end(), [](int32_t l) { return l == 2; }));
}

TEST(CheckRegionId, LabelsOnlyTheConnectedUnlabelledCells) {
  // 3 x 2 pixels in a map of 4 rows of 4 cells (border -1).
  std::vector<int32_t> cells = {-1, -1, -1, -1,  //
                                -1, 1,  1,  0,   //
                                -1, 0,  5,  1,   //
                                -1, -1, -1, -1};
  check_region_id(cells, 5, {-4, 1, 4, -1}, 7);
  EXPECT_EQ(cells, (std::vector<int32_t>{-1, -1, -1, -1, -1, 7, 7, 0, -1, 0, 5, 1, -1, -1, -1, -1}));
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

TEST(FindRegions, GivesTheRegionsCollectedFromTheLabelImage) {
  uint32_t seed = 5;
  WorkingImage noisy;
  noisy.width = 61, noisy.height = 37;
  for (uint32_t i = 0; i < noisy.width * noisy.height; ++i) {
    noisy.luma.push_back(static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24));
  }
  for (const WorkingImage& image : {image_from({"#.#", ".#.", "###"}), noisy, image_from({"...."})}) {
    for (const uint8_t threshold : {10, 100, 200}) {
      const std::vector<Region> fast = find_regions(image, threshold);
      const std::vector<Region> literal = collect_regions(label_regions(image, threshold));
      ASSERT_EQ(fast.size(), literal.size());
      for (size_t k = 0; k < fast.size(); ++k) {
        EXPECT_EQ(fast[k].label, literal[k].label);
        EXPECT_EQ(fast[k].pixels, literal[k].pixels);
      }
    }
  }
}

}  // namespace
}  // namespace tmacut
