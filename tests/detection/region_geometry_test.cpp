#include "detection/region_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "detection/region_geometry_reference.hpp"
#include "support/point_printer.hpp"

namespace tmacut {
namespace {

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
  const std::vector<PixelIndex> pixels = {5 * kWidth + 10, 5 * kWidth + 11};
  EXPECT_EQ(squared_distance_sum(pixels, kWidth, Point{10, 5}), 1.0f);
  EXPECT_EQ(squared_distance_sum(pixels, kWidth, Point{11, 5}), 1.0f);
  EXPECT_EQ(region_centre(pixels, kWidth), (Point{10, 5}));
}

TEST(RegionCentre, MatchesTheExhaustiveSearch) {
  // Symmetric shapes give exact ties; the large ones have sums far above 2^24,
  // where single-precision rounding decides between neighbouring pixels.
  uint32_t seed = 99;
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::vector<std::vector<PixelIndex>> shapes = {
      disk(100, 100, 6), disk(100.5, 100.5, 6), disk(300, 200, 20, 1.3), disk(500.5, 500, 45),
      disk(800, 700, 70), disk(1200.3, 900.7, 95, 0.8),
  };
  for (int k = 0; k < 6; ++k) {
    // Ragged blobs: a disk with random pixels knocked out.
    std::vector<PixelIndex> blob = disk(200 + 150 * k, 1500, 10 + 11 * k, 1.0 + 0.1 * k);
    blob.erase(std::remove_if(blob.begin(), blob.end(), [&](PixelIndex) { return next() % 5 == 0; }),
               blob.end());
    shapes.push_back(blob);
  }
  for (const auto& pixels : shapes) {
    const BoundingBox box = bounding_box(pixels, kWidth);
    EXPECT_EQ(region_centre(pixels, kWidth), testing::region_centre_reference(pixels, kWidth))
        << "area " << pixels.size() << ", box " << box.width() << " x " << box.height();
  }
}

TEST(RegionCentre, LargeSumsAreDecidedBySinglePrecision) {
  // Above 2^24 the sums are no longer exact; the search still agrees with the
  // literal one, and the sums it compares really are above 2^24.
  const std::vector<PixelIndex> pixels = disk(1000.5, 1000, 110);
  const Point centre = region_centre(pixels, kWidth);
  EXPECT_GT(squared_distance_sum(pixels, kWidth, centre), 16777216.0f);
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
  EXPECT_LT(squared_distance_sum(pixels, kWidth, Point{1001, 1000}), squared_distance_sum(pixels, kWidth, Point{1000, 1000}));
  EXPECT_EQ(testing::region_centre_reference(pixels, kWidth), (Point{1001, 1000}));
  EXPECT_EQ(region_centre(pixels, kWidth), (Point{1001, 1000}));
}

}  // namespace
}  // namespace tmacut
