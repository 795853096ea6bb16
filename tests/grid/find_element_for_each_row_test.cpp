/*
 * Tests how centres are grouped into lines, from single walks up to the choice among all window
 * sizes. Small hand-worked layouts pin down the window bounds, the ties, the score and the order
 * of selection. The later tests run generated and awkward centre sets through the library and
 * through the literal reference walk and sweep, and demand equal groupings. Centres first become
 * frame points for one axis, and both sides of a comparison must use the same axis, frame and
 * spacing. The order of the centres matters too, since it settles ties.
 */
#include <gtest/gtest.h>

#include "detection/core_centres.hpp"
#include "grid/find_element_for_each_row_reference.hpp"
#include "grid/grid_fixtures.hpp"
#include "grid/walk/find_element_for_each_row_internal.hpp"

namespace tmacut {
namespace {

using testing::at;
using testing::centres_at;
using testing::kGridFrame;

// The spacing is the limit times the ratio, so the defaults stand for 50 * 2 = 100 pixels.
LineGrouping group(const std::vector<Point>& centres, Axis axis, uint32_t limit = 50,
                   float ratio = 2.0f) {
  return find_element_for_each_row(centres, limit, kGridFrame, ratio, axis);
}

// Runs a single walk with the bounds given in pixels, without the sweep, so a test can set a
// window that no whole percentage would give.
LineGrouping walk(const std::vector<std::pair<uint32_t, uint32_t>>& points, float lower,
                  float upper, Axis axis = Axis::rows) {
  return walk_lines_in_window(frame_points(centres_at(points), kGridFrame, axis), lower, upper);
}

TEST(FindElementForEachRow, EmptyAndSingle) {
  EXPECT_TRUE(group({}, Axis::rows, 0, std::numeric_limits<float>::infinity()).empty());
  EXPECT_TRUE(group({}, Axis::columns).empty());
  // With a limit of 50 this ratio brings the spacing to about the largest float, and a lone centre
  // must still come back as one line.
  const float lone = std::numeric_limits<float>::max() / 50.0f;
  EXPECT_EQ(group({at(5, 6)}, Axis::rows, 50, lone), (LineGrouping{{at(5, 6)}}));
  EXPECT_EQ(group({at(5, 6)}, Axis::columns, 50, lone), (LineGrouping{{at(5, 6)}}));
}

TEST(FindElementForEachRow, TwoCentresOnOneImageRowOrColumn) {
  const auto same_row = centres_at({{300, 100}, {100, 100}});
  EXPECT_EQ(group(same_row, Axis::rows), (LineGrouping{{at(100, 100), at(300, 100)}}));
  // On one image row neither centre is ahead of the other along the columns axis, so each becomes
  // its own line, the right one first.
  EXPECT_EQ(group(same_row, Axis::columns), (LineGrouping{{at(300, 100)}, {at(100, 100)}}));
  const auto same_column = centres_at({{100, 100}, {100, 300}});
  EXPECT_EQ(group(same_column, Axis::rows), (LineGrouping{{at(100, 100)}, {at(100, 300)}}));
  // Columns are walked upwards, so the centre at y = 300 comes before the one at y = 100.
  EXPECT_EQ(group(same_column, Axis::columns), (LineGrouping{{at(100, 300), at(100, 100)}}));
}

TEST(FindElementForEachRow, RegularGridSelectsTheFirstTrial) {
  std::vector<std::pair<uint32_t, uint32_t>> points;
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 4; ++c) points.push_back({100 + 100 * c, 100 + 100 * r});
  }
  const auto centres = centres_at(points);
  const LineGrouping rows = group(centres, Axis::rows, 80, 100.0f / 80.0f);
  ASSERT_EQ(rows.size(), 3u);
  for (uint32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(rows[r], (GridLine{at(100, 100 + 100 * r), at(200, 100 + 100 * r),
                                 at(300, 100 + 100 * r), at(400, 100 + 100 * r)}));
  }
  const LineGrouping columns = group(centres, Axis::columns, 80, 100.0f / 80.0f);
  ASSERT_EQ(columns.size(), 4u);
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t x = 400 - 100 * c;  // started from the right, walked upwards
    EXPECT_EQ(columns[c], (GridLine{at(x, 300), at(x, 200), at(x, 100)}));
  }
  // Steps inside a line have an offset of 0 and neighbouring lines are 100 apart, beyond the
  // widest window. All trials therefore give the same lines and a score of 0, and the first one, p
  // = q = 5, has to be kept.
  const auto points_rows = frame_points(centres, kGridFrame, Axis::rows);
  EXPECT_EQ(rows,
            walk_lines_in_window(points_rows, window_lower(5, 100.0f), window_upper(5, 100.0f)));
}

TEST(FindElementForEachRow, AJitteredGridNeedsAWiderWindow) {
  // Two rotated, jittered rows of four: neighbours drift up to 22 pixels
  // sideways with a spacing of 100, so a 5 % window breaks the rows apart.
  const auto centres = centres_at({{100, 100},
                                   {200, 118},
                                   {300, 126},
                                   {400, 148},
                                   {95, 205},
                                   {195, 224},
                                   {310, 236},
                                   {405, 252}});
  const float spacing_ratio = 100.0f / 80.0f;
  // The largest step inside a row is from y = 126 to y = 148, an offset of -22. The bounds are
  // exclusive, so q has to reach 23 before the first row holds together.
  const LineGrouping rows = group(centres, Axis::rows, 80, spacing_ratio);
  EXPECT_EQ(rows, (LineGrouping{{at(100, 100), at(200, 118), at(300, 126), at(400, 148)},
                                {at(95, 205), at(195, 224), at(310, 236), at(405, 252)}}));
  const auto points = frame_points(centres, kGridFrame, Axis::rows);
  EXPECT_GT(walk_lines_in_window(points, window_lower(5, 100.0f), window_upper(5, 100.0f)).size(),
            2u);
}

TEST(BuildTrial, OffsetsOnTheWindowBoundsAreRefused) {
  // Seen from (0, 12): (20, 2) is 10 higher. Seen from (0, 20): (10, 30) is 10 lower.
  EXPECT_EQ(walk({{0, 12}, {20, 2}}, -10.0f, 10.0f).size(), 2u);
  // One line means the step was taken. The offset is 12 - 2 = 10, which fails 10 < 10 but passes
  // 10 < 10.5; the next two checks do the same at the lower bound with 20 - 30 = -10.
  EXPECT_EQ(walk({{0, 12}, {20, 2}}, -10.0f, 10.5f).size(), 1u);
  EXPECT_EQ(walk({{0, 20}, {10, 30}}, -10.0f, 10.0f).size(), 2u);
  EXPECT_EQ(walk({{0, 20}, {10, 30}}, -10.5f, 10.0f).size(), 1u);
}

TEST(BuildTrial, TiesGoToTheEarlierCentre) {
  // Equal start keys (3^2 + 4^2 = 4^2 + 3^2): the earlier entry starts.
  EXPECT_EQ(walk({{4, 3}, {3, 4}}, -50, 50), (LineGrouping{{at(4, 3)}, {at(3, 4)}}));
  // The order changes the number of lines as well: from (3, 4) the other centre is ahead and
  // joins, while from (4, 3) it lies behind and has to start a line of its own.
  EXPECT_EQ(walk({{3, 4}, {4, 3}}, -50, 50), (LineGrouping{{at(3, 4), at(4, 3)}}));
  // Equal distances from (10, 10): the earlier candidate is taken.
  EXPECT_EQ(walk({{10, 10}, {20, 15}, {20, 5}}, -50, 50),
            (LineGrouping{{at(10, 10), at(20, 15)}, {at(20, 5)}}));
  // Both candidates are 10^2 + 5^2 = 125 away in squared distance. The one not taken shares its x
  // with the one taken, so it is not ahead of it and is left for a second line.
  EXPECT_EQ(walk({{10, 10}, {20, 5}, {20, 15}}, -50, 50),
            (LineGrouping{{at(10, 10), at(20, 5)}, {at(20, 15)}}));
}

TEST(FindElementForEachRow, TwoEntriesAtOnePositionMakeEveryCentreALine) {
  // The same position twice gives a spacing of 0: no window admits a step.
  const auto centres = centres_at({{100, 100}, {100, 100}, {200, 100}});
  // A spacing of 0 puts both bounds at 0. Even (200, 100), straight ahead with an offset of 0, is
  // refused, because 0 < 0 is false.
  const float ratio = spacing_ratio(centres, 50);
  ASSERT_EQ(ratio, 0.0f);
  EXPECT_EQ(group(centres, Axis::rows, 50, ratio),
            (LineGrouping{{at(100, 100)}, {at(100, 100)}, {at(200, 100)}}));
}

TEST(FindElementForEachRow, FewestLinesThenStraightestThenEarliest) {
  // Offsets of 8 and 30 with a spacing of 100: windows up to q = 30 keep the
  // far point apart (3 lines); only wider windows reach 2 lines, and among
  // those all score alike, so the first (p = 5, q = 31) wins.
  const auto centres = centres_at({{100, 100}, {200, 108}, {300, 138}, {100, 400}});
  const auto points = frame_points(centres, kGridFrame, Axis::rows);
  // The step from y = 108 to y = 138 has an offset of -30. At q = 30 the lower bound is -30 and
  // refuses it; at q = 31 it passes.
  const LineGrouping selected = group(centres, Axis::rows, 100, 1.0f);
  EXPECT_EQ(selected,
            walk_lines_in_window(points, window_lower(31, 100.0f), window_upper(5, 100.0f)));
  EXPECT_EQ(selected.size(), 2u);
  // The steps add up to 8 + 30 = 38, and the centre alone on its line adds nothing.
  EXPECT_EQ(trial_score(selected, kGridFrame, Axis::rows), 38.0f);
}

TEST(TrialScore, SumsLineCoordinateSteps) {
  const LineGrouping lines = {{at(10, 10), at(20, 13), at(30, 9)}, {at(5, 5)}};
  // Steps count by their size, not their sign: 10 to 13 to 9 gives 3 + 4 = 7. Rows are scored on y
  // and columns on x.
  EXPECT_EQ(trial_score(lines, kGridFrame, Axis::rows), 7.0f);
  const LineGrouping columns = {{at(10, 50), at(13, 40), at(9, 30)}};
  EXPECT_EQ(trial_score(columns, kGridFrame, Axis::columns), 7.0f);
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

using testing::kGridFrame;

// Centre sets that exercise the sweep's shortcuts: each is checked window by
// window against the literal walk.
std::vector<std::pair<const char*, std::vector<Point>>> sweep_cases() {
  std::vector<std::pair<const char*, std::vector<Point>>> cases;
  // A fixed seed makes the sets the same on each run, so a failing window can be found again.
  uint32_t seed = 7;
  const auto next = [&](uint32_t range) {
    return ((seed = seed * 1664525u + 1013904223u) >> 8 & 0xFFFFFF) % range;
  };
  std::vector<Point> scattered;
  // Braces evaluate the two calls from left to right, so x takes the first number on any compiler.
  // With parentheses the order would be open and the set could differ.
  for (int k = 0; k < 50; ++k) scattered.push_back(Point{next(1000), next(800)});
  cases.push_back({"random", scattered});
  std::vector<Point> jittered;
  for (uint32_t r = 0; r < 6; ++r) {
    for (uint32_t c = 0; c < 8; ++c) {
      // Leaves out places 4, 15, 26 and 37 of the 48, counted row by row.
      if ((r * 8 + c) % 11 == 4) continue;
      jittered.push_back(Point{60 + 110 * c + 3 * r + next(15), 50 + 120 * r + 2 * c + next(15)});
    }
  }
  cases.push_back({"jittered, turned grid with gaps", jittered});
  // With a spacing of 100 the window bounds are whole numbers, and these
  // offsets (10, 20, ... 90) sit exactly on them.
  std::vector<Point> on_bounds;
  for (uint32_t k = 0; k < 9; ++k)
    on_bounds.push_back(Point{100 + 100 * k, 400 + (k % 2 == 0 ? 10 * k : 0)});
  for (uint32_t k = 0; k < 9; ++k) on_bounds.push_back(Point{100 + 100 * k, 200 - 10 * k});
  cases.push_back({"offsets on the window bounds", on_bounds});
  // A twin is not ahead of its equal, so along the rows axis it cannot join the same line. With a
  // spacing of 100 the lines are x = 100, 200, 300 and then x = 100, 300.
  cases.push_back({"duplicates and one image row",
                   {{100, 100}, {100, 100}, {300, 100}, {200, 100}, {300, 100}}});
  cases.push_back({"equal distances", {{10, 10}, {20, 15}, {20, 5}, {30, 10}, {10, 20}, {20, 25}}});
  // From (10, 10), (15, 10) straight ahead and (13, 14) are both 5 away; the
  // nearer-ahead one is met first, the earlier-listed one must win.
  cases.push_back({"a tie met late", {{15, 10}, {13, 14}, {10, 10}}});
  cases.push_back({"single", {{5, 6}}});
  return cases;
}

TEST(SweepTrials, EveryWindowGetsTheLiteralWalk) {
  for (const auto& [name, centres] : sweep_cases()) {
    for (const Axis axis : {Axis::rows, Axis::columns}) {
      const auto points = frame_points(centres, kGridFrame, axis);
      // 100 puts the bounds on whole pixels, 137.5 puts many of them between pixels, and 0 leaves
      // a window that admits nothing.
      for (const float spacing : {100.0f, 137.5f, 0.0f}) {
        const SweepTrials sweep = sweep_trials(points, spacing);
        for (int p = kFirstPercent; p <= kLastPercent; ++p) {
          for (int q = kFirstPercent; q <= kLastPercent; ++q) {
            const float lower = window_lower(q, spacing), upper = window_upper(p, spacing);
            const LineGrouping literal = testing::build_trial_reference(points, lower, upper);
            // The table runs through q fastest, in the order of the reference sweep: p = 5, q = 31
            // is entry 26. The entry is an index into trials, and at() throws if it points past
            // the end.
            const uint32_t trial =
                sweep.trial_of[(p - kFirstPercent) * kPercentCount + (q - kFirstPercent)];
            ASSERT_EQ(sweep.trials.at(trial), literal)
                << name << ", spacing " << spacing << ", p " << p << ", q " << q;
            // The single walk is checked apart from the sweep, since other tests use it for their
            // expected lines.
            ASSERT_EQ(walk_lines_in_window(points, lower, upper), literal)
                << name << ", p " << p << ", q " << q;
          }
        }
      }
    }
  }
}

TEST(FindElementForEachRow, SelectsWhatTheLiteralSweepSelects) {
  for (const auto& [name, centres] : sweep_cases()) {
    for (const Axis axis : {Axis::rows, Axis::columns}) {
      for (const uint32_t limit : {40u, 80u}) {
        const float ratio = spacing_ratio(centres, limit);
        // The reference takes the spacing itself while the library takes limit and ratio, so the
        // product is formed here. For the set with duplicates it is 0.
        const float spacing = static_cast<float>(limit) * ratio;
        const auto expected = testing::select_trial_reference(
            frame_points(centres, kGridFrame, axis), spacing, kGridFrame, axis);
        // Stops the test before the empty optional could be dereferenced below.
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(find_element_for_each_row(centres, limit, kGridFrame, ratio, axis), *expected)
            << name;
      }
    }
  }
}

}  // namespace
}  // namespace tmacut
