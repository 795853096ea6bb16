#include "detection/region_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "detection/region_geometry_reference.hpp"
#include "support/point_printer.hpp"
#include "support/region_fixtures.hpp"

namespace tmacut {
namespace {

using testing::PixelIndex;

constexpr uint32_t kWidth = 1999;

std::vector<PixelIndex> disk(double cx, double cy, double r, double squash = 1.0) {
  std::vector<PixelIndex> pixels;
  for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; ++y) {
    for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; ++x) {
      const double dx = x - cx, dy = (y - cy) * squash;
      if (x >= 0 && y >= 0 && dx * dx + dy * dy <= r * r) pixels.push_back(y * kWidth + x);
    }
  }
  return pixels;
}

TEST(RegionCentre, TwoByOnePicksTheFirstOfTwoEqualSums) {
  const Region pair = testing::rectangle(10, 5, 2, 1);
  EXPECT_EQ(squared_distance_sum(pair, Point{10, 5}), 1.0f);
  EXPECT_EQ(squared_distance_sum(pair, Point{11, 5}), 1.0f);
  EXPECT_EQ(region_centre(pair), (Point{10, 5}));
}

TEST(BoundingBox, SpansAllRuns) {
  Region region;
  region.runs = {{4, 7, 9}, {5, 3, 4}, {5, 8, 12}, {6, 6, 7}};
  const BoundingBox box = bounding_box(region);
  EXPECT_EQ(box.min_x, 3u);
  EXPECT_EQ(box.max_x, 11u);
  EXPECT_EQ(box.min_y, 4u);
  EXPECT_EQ(box.max_y, 6u);
}

TEST(RegionCentre, MatchesTheExhaustiveSearch) {
  // Symmetric shapes give exact ties; the large ones have sums far above 2^24,
  // where single-precision rounding decides between neighbouring pixels.
  uint32_t seed = 99;
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::vector<std::vector<PixelIndex>> shapes = {
      disk(100, 100, 6),    disk(100.5, 100.5, 6), disk(300, 200, 20, 1.3),
      disk(500.5, 500, 45), disk(800, 700, 70),    disk(1200.3, 900.7, 95, 0.8),
  };
  for (int k = 0; k < 6; ++k) {
    // Ragged blobs: a disk with random pixels knocked out.
    std::vector<PixelIndex> blob = disk(200 + 150 * k, 1500, 10 + 11 * k, 1.0 + 0.1 * k);
    blob.erase(
        std::remove_if(blob.begin(), blob.end(), [&](PixelIndex) { return next() % 5 == 0; }),
        blob.end());
    shapes.push_back(blob);
  }
  for (const auto& pixels : shapes) {
    // The sums over runs are the sums over the plain pixel list, bit for bit.
    const Region region = testing::region_of(pixels, kWidth);
    const BoundingBox box = bounding_box(region);
    for (const Point at : {Point{box.min_x, box.min_y}, Point{box.max_x, box.max_y}, Point{1, 1}})
      EXPECT_EQ(squared_distance_sum(region, at),
                testing::squared_distance_sum_reference(pixels, kWidth, at));
    EXPECT_EQ(region_centre(region), testing::region_centre_reference(pixels, kWidth))
        << "area " << pixels.size() << ", box " << box.width() << " x " << box.height();
  }
}

TEST(RegionCentre, LargeSumsAreDecidedBySinglePrecision) {
  // Above 2^24 the sums are no longer exact; the search still agrees with the
  // literal one, and the sums it compares really are above 2^24.
  const std::vector<PixelIndex> pixels = disk(1000.5, 1000, 110);
  const Region region = testing::region_of(pixels, kWidth);
  const Point centre = region_centre(region);
  EXPECT_GT(squared_distance_sum(region, centre), 16777216.0f);
  EXPECT_EQ(centre, testing::region_centre_reference(pixels, kWidth));
}

TEST(RegionCentre, RoundingCanMoveTheChoiceAwayFromTheExactMinimum) {
  // The exact sums of (1000, 1000) and (1001, 1000) tie, so exact arithmetic
  // would keep the first; summed in single precision, (1001, 1000) comes out
  // strictly smaller. Both searches must follow the single-precision sums.
  const std::vector<PixelIndex> pixels = disk(1000.52, 1000, 101.25);
  const auto exact_sum = [&](uint32_t x, uint32_t y) {
    int64_t sum = 0;
    for (const PixelIndex p : pixels) {
      const int64_t dx = int64_t{x} - p % kWidth, dy = int64_t{y} - p / kWidth;
      sum += dx * dx + dy * dy;
    }
    return sum;
  };
  ASSERT_EQ(exact_sum(1000, 1000), exact_sum(1001, 1000));
  const Region region = testing::region_of(pixels, kWidth);
  EXPECT_LT(squared_distance_sum(region, Point{1001, 1000}),
            squared_distance_sum(region, Point{1000, 1000}));
  EXPECT_EQ(testing::region_centre_reference(pixels, kWidth), (Point{1001, 1000}));
  EXPECT_EQ(region_centre(region), (Point{1001, 1000}));
}

}  // namespace
}  // namespace tmacut
