/*
 * Follows regions to core centres: filtering by size, merging centres that lie too close, and
 * relating the smallest spacing to the core size limit. The first tests feed the steps small
 * hand-made inputs. The last one draws disks at known positions and runs labelling, measurement
 * and centre finding in that order, since the size limits come from the measured regions.
 */
#include "detection/core_centres.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "detection/regions.hpp"
#include "detection/regions_reference.hpp"
#include "support/point_printer.hpp"
#include "support/region_fixtures.hpp"

namespace tmacut {
namespace {

Point at(uint32_t x, uint32_t y) {
  return Point{x, y};
}

using testing::rectangle;

TEST(FindRegionCentres, KeepsRegionsByAreaAndExtentOnly) {
  // The smallest area kept is 20 and the largest extent 60. Extent is the difference between the
  // outer coordinates, so a width of 61 pixels has extent 60.
  const CoreMeasurement m{20, 60};
  const std::vector<Region> regions = {
      rectangle(0, 0, 4, 4),      // area 16: too small
      rectangle(100, 0, 61, 1),   // extent 60: kept, although not well-shaped
      rectangle(200, 10, 62, 1),  // extent 61: dropped
      rectangle(300, 0, 10, 61),  // extent 60 down: kept
      rectangle(400, 0, 2, 1),    // too small
  };
  // The second region covers columns 300 to 309, whose middle is 304.5. Columns 304 and 305 are
  // equally good and the lower one is expected.
  EXPECT_EQ(find_region_centres(regions, m), (std::vector<Point>{at(130, 0), at(304, 30)}));
}

TEST(MergeCloseCentres, ReplacesEachPairCloserThanHalfTheLimitByItsMidpoint) {
  struct Case {
    const char* name;
    std::vector<Point> centres;
    uint32_t limit;
    std::vector<Point> merged;
  };
  const Point a = at(10, 10), b = at(12, 10), c = at(20, 10);
  // Half the limit is exclusive: with limit 60, a distance of 30 stays, while 29 across and 7 down
  // is about 29.8 and merges to (114.5, 103.5), cut to (114, 103). A centre can take part in
  // several pairs: B is 2 from A and 8 from C, giving two midpoints, while A and C are exactly 10
  // apart and do not pair. Untouched centres come first, and midpoints are not merged again.
  const Case cases[] = {
      {"30 apart with limit 60 stay",
       {at(100, 100), at(130, 100)},
       60,
       {at(100, 100), at(130, 100)}},
      {"29 and 7 apart merge", {at(100, 100), at(129, 107)}, 60, {at(114, 103)}},
      {"A, B, C", {at(500, 500), a, b, c}, 20, {at(500, 500), at(11, 10), at(16, 10)}},
      {"three mutual pairs", {at(0, 0), at(2, 0), at(0, 3)}, 20, {at(1, 0), at(0, 1), at(1, 1)}},
      {"duplicates", {at(7, 7), at(50, 50), at(7, 7)}, 20, {at(50, 50), at(7, 7)}},
      {"single", {at(3, 4)}, 20, {at(3, 4)}},
      {"empty", {}, 0, {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(merge_close_centres(k.centres, k.limit), k.merged) << k.name;
}

TEST(SpacingRatio, SmallestDistanceOverTheLimit) {
  EXPECT_EQ(spacing_ratio({at(0, 0), at(30, 40), at(0, 100)}, 60), 50.0f / 60.0f);
  // With a single centre there is no pair, so the distance keeps its starting value, the largest
  // float.
  EXPECT_EQ(spacing_ratio({at(3, 4)}, 60), std::numeric_limits<float>::max() / 60.0f);
  EXPECT_TRUE(std::isinf(spacing_ratio({}, 0)));
}

TEST(FindCoreCentres, EveryDrawnDiskYieldsOneCentreWithinAPixel) {
  // A 4 x 5 grid of dark disks on white with a few specks of dust.
  WorkingImage image;
  image.width = 1000, image.height = 800;
  image.luma.assign(1000 * 800, 235);
  std::vector<std::pair<double, double>> truth;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 5; ++c) {
      // The fractional offsets put many true centres between pixels, hence the tolerance of one
      // pixel below.
      const double cx = 120 + 180 * c + 0.37 * r, cy = 110 + 175 * r + 0.5 * (c % 2);
      truth.push_back({cx, cy});
      for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 1000; ++x) {
          if (std::hypot(x - cx, y - cy) <= 55) image.luma[y * 1000 + x] = 70;
        }
      }
    }
  }
  // These single-pixel regions are far smaller than the disks of about 9,500 pixels, which gives
  // measure_cores a clear jump in area to find.
  for (const int speck : {5 * 1000 + 5, 700 * 1000 + 990, 400 * 1000 + 3}) image.luma[speck] = 20;

  const std::vector<Region> regions = collect_regions(label_regions(image, 128));
  const CoreMeasurement m = measure_cores(regions);
  const CoreCentres cores = find_core_centres(regions, m);
  ASSERT_EQ(cores.centres.size(), truth.size());
  for (const auto& [tx, ty] : truth) {
    const auto near = std::count_if(cores.centres.begin(), cores.centres.end(), [&](Point c) {
      return std::abs(double(c.x) - tx) <= 1.0 && std::abs(double(c.y) - ty) <= 1.0;
    });
    // Together with the equal counts above, one match per true centre rules out both missed and
    // extra centres.
    EXPECT_EQ(near, 1) << tx << ", " << ty;
  }
  // Multiplying by the limit turns the ratio back into pixels. Rows are 175 apart and columns 180,
  // so the row distance is the smallest.
  EXPECT_NEAR(cores.spacing_ratio * m.core_size_limit, 175.0, 1.5);
}

}  // namespace
}  // namespace tmacut
