#include "grid/reference/fit_reference_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>

namespace tmacut {
namespace {

// A block of 9 x 12 places, 100 units apart, with a few places empty in the
// block itself (as an array's plan leaves them), which every section shares.
std::vector<ReferencePlace> block() {
  const std::set<std::pair<uint32_t, uint32_t>> empty = {{0, 3}, {2, 7}, {5, 1}, {7, 10}, {8, 4}};
  std::vector<ReferencePlace> places;
  for (uint32_t r = 0; r < 9; ++r)
    for (uint32_t c = 0; c < 12; ++c)
      places.push_back({100.0 * c + 50, 100.0 * r + 50, r, c, !empty.count({r, c})});
  return places;
}

struct SectionCase {
  const char* what;
  double turn_degrees, scale, shift_x, shift_y;
  bool mirrored;
  std::vector<size_t> lost;  // places whose core this section lost
  bool lost_first_column;
  size_t debris;  // cores found where no place is
};

class FitReferenceGrid : public ::testing::TestWithParam<SectionCase> {};

// Every core found on the section is laid on the place it was cut from.
TEST_P(FitReferenceGrid, LaysEveryCoreOnItsOwnPlace) {
  const SectionCase& c = GetParam();
  const std::vector<ReferencePlace> places = block();
  std::mt19937 random(11);
  std::uniform_real_distribution<double> wobble(-6, 6);
  const double turn = c.turn_degrees * std::numbers::pi / 180.0;
  std::vector<Position> cores;
  std::vector<size_t> truth;  // the place of each core
  for (size_t k = 0; k < places.size(); ++k) {
    if (!places[k].present) continue;
    if (std::find(c.lost.begin(), c.lost.end(), k) != c.lost.end()) continue;
    if (c.lost_first_column && places[k].column == 0) continue;
    const double x = places[k].x, y = c.mirrored ? -places[k].y : places[k].y;
    cores.push_back(
        {c.scale * (x * std::cos(turn) - y * std::sin(turn)) + c.shift_x + wobble(random),
         c.scale * (x * std::sin(turn) + y * std::cos(turn)) + c.shift_y + wobble(random)});
    truth.push_back(k);
  }
  for (size_t k = 0; k < c.debris; ++k) cores.push_back({-400.0 - 150.0 * k, 2000.0 + 90.0 * k});
  const std::optional<ReferenceFit> fit = fit_reference_grid(places, cores);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->mirrored, c.mirrored);
  EXPECT_EQ(fit->turned_round, std::abs(c.turn_degrees) > 90);
  EXPECT_NEAR(fit->turn_degrees, c.turn_degrees, 0.5);
  EXPECT_NEAR(fit->scale, c.scale, 0.01);
  EXPECT_LT(fit->residual, 8.0);
  EXPECT_EQ(fit->matched, truth.size());
  EXPECT_EQ(fit->unplaced_cores.size(), c.debris);
  // The block's empty places tell every fit apart.
  EXPECT_FALSE(fit->ambiguous);
  for (size_t k = 0; k < places.size(); ++k) {
    if (!fit->core_of_place[k]) continue;
    ASSERT_LT(*fit->core_of_place[k], truth.size()) << "debris laid on place " << k;
    EXPECT_EQ(truth[*fit->core_of_place[k]], k) << "place " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sections, FitReferenceGrid,
    ::testing::Values(
        SectionCase{"as_cut", 0, 1, 0, 0, false, {}, false, 0},
        SectionCase{"shifted", 0, 1, 730, -420, false, {}, false, 0},
        SectionCase{"turned", 8, 1, 300, 120, false, {}, false, 0},
        SectionCase{"turned_back", -10, 1.04, -50, 600, false, {}, false, 0},
        SectionCase{"mirrored", 4, 1, 200, 1500, true, {}, false, 0},
        SectionCase{"turned_round", 177, 1, 1400, 1100, false, {}, false, 0},
        SectionCase{"turned_round_and_mirrored", -174, 1, 1300, -100, true, {}, false, 0},
        SectionCase{"cores_lost", 3, 0.97, 80, 40, false, {0, 13, 27, 60, 99}, false, 0},
        SectionCase{"first_column_lost", -2, 1, 400, 0, false, {}, true, 0},
        SectionCase{"debris", 6, 1, 0, 0, true, {5, 6}, false, 4}),
    [](const ::testing::TestParamInfo<SectionCase>& row) { return std::string(row.param.what); });

// A full array (no place empty in its plan) whose section lost a whole
// column fits two ways, one column apart, and nothing on the slide tells
// which: the fit says so. A full array is its own mirror image too, so even
// whole it fits the other side up as well. With the plan's empty places to
// go by, one fit stands out.
TEST(FitReferenceGrid, AFullArrayThatLostALineFitsTwoWaysAndSaysSo) {
  struct Case {
    bool full, lose_column, mirrored, ambiguous;
  };
  for (const Case c : {Case{true, true, false, true}, Case{true, true, true, true},
                       Case{true, false, false, true}, Case{false, true, false, false}}) {
    std::vector<ReferencePlace> places = block();
    if (c.full)
      for (ReferencePlace& place : places) place.present = true;
    std::vector<Position> cores;
    for (const ReferencePlace& place : places) {
      if (!place.present || (c.lose_column && place.column == 0)) continue;
      cores.push_back({place.x + 300, (c.mirrored ? -place.y : place.y) + 2000});
    }
    const std::optional<ReferenceFit> fit = fit_reference_grid(places, cores);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->ambiguous, c.ambiguous)
        << c.full << c.lose_column << c.mirrored << " matched " << fit->matched;
  }
}

TEST(FitReferenceGrid, TooFewCoresGiveNoFit) {
  EXPECT_FALSE(fit_reference_grid(block(), {{50, 50}, {150, 50}}));
  EXPECT_FALSE(fit_reference_grid({}, {{50, 50}, {150, 50}, {250, 50}}));
}

// Places a thousandth apart with one row far away: a lattice step no grid
// of cores has, refused before any cell of an index is computed from it.
TEST(FitReferenceGrid, ADegenerateStepGivesNoFit) {
  std::vector<ReferencePlace> places;
  for (uint32_t c = 0; c < 20; ++c) places.push_back({0.001 * c, 0, 0, c, true});
  for (uint32_t c = 0; c < 20; ++c) places.push_back({0.001 * c, 1e15, 1, c, true});
  std::vector<Position> cores;
  for (uint32_t c = 0; c < 20; ++c) cores.push_back({40.0 * c, 100});
  EXPECT_FALSE(fit_reference_grid(places, cores));
  // And the other way: cores a thousandth apart and far.
  std::vector<Position> tight;
  for (uint32_t c = 0; c < 20; ++c) tight.push_back({0.001 * c, c % 2 ? 1e18 : 0});
  EXPECT_FALSE(fit_reference_grid(block(), tight));
}

}  // namespace
}  // namespace tmacut
