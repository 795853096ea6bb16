/*
 * Checks how core sizes are derived from region areas. A band of plausible areas is found from
 * jumps in the sorted areas, then the longest side among well-shaped regions in that band sets the
 * core size limit. The cases concentrate on ties, too few regions and regions of the wrong shape.
 */
#include "detection/measure_cores.hpp"

#include <gtest/gtest.h>

#include "support/failure_message.hpp"
#include "support/region_fixtures.hpp"

namespace tmacut {
namespace {

TEST(FindAreaBand, StartsAtTheLargestJumpBelowTheFiveLargestAndEndsAtALargerOne) {
  struct Case {
    const char* name;
    std::vector<uint32_t> areas;
    std::optional<uint32_t> min_core_area;
    uint32_t max_core_area;
  };
  // In the worked example the five largest areas, from 400 up, are set aside. Among the rest the
  // largest jump is 4 to 40, a step of 36, so the band starts at 40. The first larger step above
  // it is 50 to 400, which ends the band at 400. Without such a step the end is UINT32_MAX. Six
  // regions leave one area below the five largest, hence no jump.
  const Case cases[] = {
      {"worked example", {3, 3, 4, 40, 42, 45, 47, 50, 400, 410, 420, 430, 5000}, 40, 400},
      {"seven regions", {1, 5, 6, 7, 8, 9, 10}, 5, UINT32_MAX},
      {"seven regions, first gap 0", {5, 5, 6, 7, 8, 9, 10}, std::nullopt, 0},
      {"equal largest gaps: the higher wins",
       {1, 2, 12, 13, 23, 24, 25, 26, 27, 28, 29},
       23,
       UINT32_MAX},
      {"2, 2, 9, ...", {2, 2, 9, 9, 9, 9, 9, 9, 9, 9}, 9, UINT32_MAX},
      {"all equal", {4, 4, 4, 4, 4, 4, 4, 4}, std::nullopt, 0},
      {"six regions", {1, 10, 20, 30, 40, 50}, std::nullopt, 0},
      {"no regions", {}, std::nullopt, 0},
      {"an oversized group among the largest",
       {2, 3, 50, 51, 52, 53, 54, 55, 56, 900, 950},
       50,
       900},
  };
  for (const Case& c : cases) {
    const std::optional<AreaBand> band = find_area_band(c.areas);
    ASSERT_EQ(band.has_value(), c.min_core_area.has_value()) << c.name;
    // Where no band is expected, the 0 in the table is only a filler and is never compared.
    if (!band) continue;
    EXPECT_EQ(band->min_core_area, *c.min_core_area) << c.name;
    EXPECT_EQ(band->max_core_area, c.max_core_area) << c.name;
  }
}

TEST(CoreSizeLimit, IsSixFifthsOfTheLargestSideRoundedDown) {
  EXPECT_EQ(core_size_limit_from_side(50), 60u);
  EXPECT_EQ(core_size_limit_from_side(51), 61u);
  EXPECT_EQ(core_size_limit_from_side(0), 0u);
  for (uint32_t side = 0; side < 4000; ++side)
    EXPECT_EQ(core_size_limit_from_side(side), 6 * side / 5) << side;
}

using testing::rectangle;

TEST(MeasureCores, OnlyWellShapedRegionsOfTheBandSizeTheCores) {
  std::vector<Region> regions = {rectangle(0, 0, 1, 1), rectangle(3, 0, 1, 1),
                                 rectangle(6, 0, 1, 1)};
  // The five largest areas take no part in the lower jump, so the band needs six.
  regions.push_back(rectangle(0, 10, 10, 20));   // 200 pixels, 2:1 exactly: well-shaped
  regions.push_back(rectangle(20, 10, 10, 21));  // 210 pixels, taller than 2:1: not
  // Alternates 14 x 15 and 15 x 14, so these four areas are all 210. Sorted, the areas are 1, 1,
  // 1, 200 and five times 210, and the jump from 1 to 200 starts the band.
  for (uint32_t k = 0; k < 4; ++k)
    regions.push_back(rectangle(40 + 16 * k, 40, 14 + k % 2, 15 - k % 2));
  const CoreMeasurement m = measure_cores(regions);
  EXPECT_EQ(m.min_core_area, 200u);
  // The side of 20 gives 24. Had the region of height 21 counted, the limit would be 25.
  EXPECT_EQ(m.core_size_limit, core_size_limit_from_side(20));
}

TEST(MeasureCores, NoWellShapedRegionGivesALimitOfZero) {
  std::vector<Region> regions = {rectangle(0, 0, 1, 1), rectangle(3, 0, 1, 1),
                                 rectangle(6, 0, 1, 1)};
  // These areas run from 90 to 105 and do form a band, but the shapes are at least ten times as
  // tall as wide, so none may set the size.
  for (uint32_t k = 0; k < 6; ++k) regions.push_back(rectangle(10 + 10 * k, 10, 3, 30 + k));
  EXPECT_EQ(measure_cores(regions).core_size_limit, 0u);
}

TEST(MeasureCores, StopsWithoutAUsableGap) {
  std::vector<Region> regions;
  // Six equal areas leave nothing to compare below the five largest, so no band exists and
  // measuring must stop.
  for (uint32_t k = 0; k < 6; ++k) regions.push_back(rectangle(10 * k, 0, 3, 3));
  EXPECT_EQ(testing::failure_message([&] { measure_cores(regions); }), kCannotProcess);
}

}  // namespace
}  // namespace tmacut
