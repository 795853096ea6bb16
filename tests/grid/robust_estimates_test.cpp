#include <gtest/gtest.h>

#include "grid/lattice/clear_crowded_estimates.hpp"
#include "grid/lattice/recentre_estimates.hpp"

namespace tmacut {
namespace {

// One row of three places: a detected core at x = 20, and two estimates.
GridLayout one_row(Point estimate_a, Point estimate_b) {
  GridLayout layout;
  layout.detected = {{Point{20, 20}, std::nullopt, std::nullopt}};
  layout.cells = {{Point{20, 20}, estimate_a, estimate_b}};
  return layout;
}

TEST(ClearCrowdedEstimates, EmptiesOnlyEstimatesOnAFoundCore) {
  const GridLayout cleared = clear_crowded_estimates(one_row({28, 20}, {60, 20}), 30.0f);
  EXPECT_EQ(cleared.cells[0][0], (Point{20, 20}));  // detected cells stay, however close
  EXPECT_FALSE(cleared.cells[0][1]);                // 8 from the core
  EXPECT_EQ(cleared.cells[0][2], (Point{60, 20}));  // 40 from it
  EXPECT_EQ(cleared.detected, one_row({28, 20}, {60, 20}).detected);
}

TEST(RecentreEstimates, MovesAnEstimateOntoNearTissueAndLeavesTheRest) {
  // Stained squares: one 5 x 5 centred on (64, 22), another on (32, 20).
  StainImage stain{100, 40, LargeVector<int16_t>(4000)};
  const auto paint = [&](uint32_t cx, uint32_t cy, int16_t value) {
    for (uint32_t y = cy - 2; y <= cy + 2; ++y)
      for (uint32_t x = cx - 2; x <= cx + 2; ++x) stain.value[y * 100 + x] = value;
  };
  paint(64, 22, 200);
  paint(32, 20, 300);
  RecentreSearch search;
  search.reach = 6;
  search.half_box = 2;
  search.least_stain = 50;
  search.clearance = 15;
  // (60, 20) finds the square at (64, 22); (90, 20) has no tissue within
  // reach; (27, 20) would find (32, 20), but that lies within 15 of the
  // detected core, so it stays.
  GridLayout layout = one_row({60, 20}, {90, 20});
  EXPECT_EQ(recentre_estimates(layout, stain, search).cells[0],
            (std::vector<Cell>{Point{20, 20}, Point{64, 22}, Point{90, 20}}));
  layout = one_row({27, 20}, {90, 20});
  EXPECT_EQ(recentre_estimates(layout, stain, search).cells[0][1], (Point{27, 20}));
  // Too faint: below the least stain, nothing moves.
  search.least_stain = 250;
  layout = one_row({60, 20}, {90, 20});
  EXPECT_EQ(recentre_estimates(layout, stain, search).cells, layout.cells);
}

}  // namespace
}  // namespace tmacut
