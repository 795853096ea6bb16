/*
 * Paints slides from a plan and checks that stain detection gives back what was painted. Each
 * painted slide is reduced to a working image, common_values reads the background off it, and both
 * go to find_cores_by_stain. One suite also lays a grid over the detection and checks its size and
 * missing cells; the other scores recall and precision on slides with harder features. Two plain
 * tests cover a blank slide and the share of stain in a circle, on images filled by hand.
 */
#include "detection/find_cores_by_stain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/failure.hpp"
#include "detection/detect_cores_by_stain.hpp"
#include "detection/stain_image.hpp"
#include "grid/lattice/robust_grid.hpp"
#include "slide_painter.hpp"

namespace tmacut {
namespace {

// The background as the map estimates it: each channel's most common value.
std::array<uint8_t, 3> common_values(const WorkingImage& working) {
  std::array<uint8_t, 3> level{};
  // The level starts at 0 and moves only on a strictly larger count, so of two equally common
  // values the lower one wins.
  for (size_t c = 0; c < 3; ++c) {
    uint32_t counts[256] = {};
    for (size_t i = c; i < working.rgb.size(); i += 3) ++counts[working.rgb[i]];
    for (int v = 1; v < 256; ++v)
      if (counts[v] > counts[level[c]]) level[c] = static_cast<uint8_t>(v);
  }
  return level;
}

struct SlideCase {
  std::string name;
  tools::SlidePlan plan;
};

// GoogleTest finds this by argument type and prints the case's name in a failure, not the bytes of
// the struct.
void PrintTo(const SlideCase& slide, std::ostream* os) {
  *os << slide.name;
}

class StainDetection : public ::testing::TestWithParam<SlideCase> {};

// Every core of a generated slide is found once, nothing else is, and the
// grid laid over them is the painted one.
TEST_P(StainDetection, FindsEveryPaintedCoreAndItsGrid) {
  const tools::SlidePlan& plan = GetParam().plan;
  const tools::PaintedSlide slide = tools::paint_slide(plan);
  const WorkingImage working =
      make_working_image(slide.image, scale_divisor(slide.image.width, slide.image.height), true);
  const std::array<uint8_t, 3> background = common_values(working);

  const StainedCores stained = find_cores_by_stain(working, background);
  // The plain case, for example, has 6 x 8 places less 3 missing, so 45 cores.
  EXPECT_EQ(stained.cores.size(), plan.rows * plan.cols - plan.missing);

  const CoreDetection found = detect_cores_by_stain(working, background);
  ASSERT_TRUE(found.by_stain);
  const GridLayout grid = robust_grid(found, stain_image(working, background));
  EXPECT_EQ(grid.rows(), plan.rows);
  EXPECT_EQ(grid.columns(), plan.cols);
  // A place painted without a core must still have a position in cells, filled in from the grid,
  // while detected stays empty there. The two ASSERTs come first because the indexing below needs
  // the row and column to exist.
  for (const auto& [row, column] : slide.missing_cells) {
    ASSERT_LT(row, grid.detected.size());
    ASSERT_LT(column, grid.detected[row].size());
    EXPECT_FALSE(grid.detected[row][column]) << "row " << row << " column " << column;
    EXPECT_TRUE(grid.cells[row][column]) << "row " << row << " column " << column;
  }
}

tools::SlidePlan plan(uint64_t seed, uint32_t rows, uint32_t cols, uint32_t missing) {
  tools::SlidePlan p;
  p.width = 2400;
  p.height = 1800;
  p.rows = rows;
  p.cols = cols;
  p.missing = missing;
  p.seed = seed;
  return p;
}

// The case is taken by value, so the change stays in the returned copy.
SlideCase turned(SlideCase slide, double degrees) {
  slide.plan.rotation_degrees = degrees;
  return slide;
}

SlideCase tinted(SlideCase slide) {
  slide.plan.tint[0] = 0.82, slide.plan.tint[1] = 0.83, slide.plan.tint[2] = 0.85;
  return slide;
}

SlideCase fluorescent(SlideCase slide) {
  slide.plan.fluorescence = true;
  return slide;
}

// GoogleTest makes each case's name part of the test's name, so names must be unique within the
// suite and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Slides, StainDetection,
    ::testing::Values(SlideCase{"plain", plan(7, 6, 8, 3)},
                      turned(SlideCase{"turned_8_degrees", plan(3, 8, 10, 5)}, 8.0),
                      tinted(SlideCase{"grey_background", plan(11, 5, 7, 2)}),
                      fluorescent(SlideCase{"fluorescence", plan(5, 6, 8, 2)}),
                      SlideCase{"dense", plan(13, 12, 16, 6)}),
    [](const ::testing::TestParamInfo<SlideCase>& slide) { return slide.param.name; });

// What real slides show, one feature a row and all of them at once: every
// painted core is found (within half its radius) and nothing else is.
class RealSlideFeatures : public ::testing::TestWithParam<SlideCase> {};

TEST_P(RealSlideFeatures, FindEveryCoreAndNothingElse) {
  const tools::PaintedSlide slide = tools::paint_slide(GetParam().plan);
  const WorkingImage working =
      make_working_image(slide.image, scale_divisor(slide.image.width, slide.image.height), true);
  const StainedCores found = find_cores_by_stain(working, common_values(working));
  const double divisor = working.divisor;
  // Found cores are in working-image pixels and painted ones in slide pixels, so the found centre
  // is scaled up first. With divisor 2, a core found at (100, 100) is compared at (200, 200), and
  // matches a painted core of radius 60 if their centres are less than 30 apart.
  const auto near = [&](const StainedCore& core, const tools::PaintedCore& truth) {
    return std::hypot(core.x * divisor - truth.x, core.y * divisor - truth.y) < 0.5 * truth.radius;
  };
  // Recall counts painted cores that have a found core near them; precision counts found cores
  // that have a painted one near them.
  size_t recalled = 0, precise = 0;
  for (const tools::PaintedCore& truth : slide.cores)
    recalled += std::any_of(found.cores.begin(), found.cores.end(),
                            [&](const StainedCore& core) { return near(core, truth); });
  for (const StainedCore& core : found.cores)
    precise += std::any_of(slide.cores.begin(), slide.cores.end(),
                           [&](const tools::PaintedCore& truth) { return near(core, truth); });
  const double recall = static_cast<double>(recalled) / static_cast<double>(slide.cores.size());
  // With nothing found, precision is set to 0 instead of dividing 0 by 0, and the check below
  // fails.
  const double precision =
      found.cores.empty() ? 0.0 : static_cast<double>(precise) / found.cores.size();
  // Of 91 painted cores, one missed gives 90/91, about 0.989, and fails; of 139, one missed gives
  // about 0.993 and passes.
  EXPECT_GE(recall, 0.99) << recalled << " of " << slide.cores.size();
  EXPECT_GE(precision, 0.99) << precise << " of " << found.cores.size();
}

// The feature is applied last, so it can override the common plan, as the cases with 18 columns
// do.
tools::SlidePlan featured(uint64_t seed, void (*feature)(tools::SlidePlan&)) {
  tools::SlidePlan p = plan(seed, 8, 12, 5);
  p.width = 3000, p.height = 2000;
  feature(p);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Features, RealSlideFeatures,
    ::testing::Values(
        SlideCase{"pale_haematoxylin", featured(1, [](tools::SlidePlan& p) { p.pale = 1.0; })},
        SlideCase{"fragmented_dab", featured(2, [](tools::SlidePlan& p) { p.fragmented = 1.0; })},
        SlideCase{"touching", featured(3, [](tools::SlidePlan& p) { p.touching = true; })},
        SlideCase{"three_blocks",
                  featured(4, [](tools::SlidePlan& p) { p.blocks = 3, p.cols = 18; })},
        SlideCase{"turned_10_degrees",
                  featured(5, [](tools::SlidePlan& p) { p.rotation_degrees = 10; })},
        SlideCase{"pen_strokes", featured(6, [](tools::SlidePlan& p) { p.pen_strokes = 3; })},
        SlideCase{"slide_edge", featured(7, [](tools::SlidePlan& p) { p.slide_edge = true; })},
        SlideCase{"all_at_once", featured(8,
                                          [](tools::SlidePlan& p) {
                                            p.pale = 0.3, p.fragmented = 0.3, p.touching = true;
                                            p.blocks = 3, p.cols = 18, p.pen_strokes = 2;
                                            p.slide_edge = true, p.rotation_degrees = 5;
                                          })}),
    [](const ::testing::TestParamInfo<SlideCase>& slide) { return slide.param.name; });

TEST(StainDetection, ABlankSlideHasNoCoreAndCannotBeProcessed) {
  WorkingImage blank;
  blank.width = 1200;
  blank.height = 900;
  // Each sample equals the background passed below, so no pixel differs from it. Both rgb and luma
  // are filled here because make_working_image is not run.
  blank.rgb.assign(static_cast<size_t>(3) * blank.width * blank.height, 244);
  blank.luma.assign(static_cast<size_t>(blank.width) * blank.height, 244);
  EXPECT_TRUE(find_cores_by_stain(blank, {244, 244, 244}).cores.empty());
  EXPECT_THROW(detect_cores_by_stain(blank, {244, 244, 244}), FailureStop);
}

TEST(StainDetection, StainedShareCountsOnlyTheCircle) {
  StainImage stain{10, 10, LargeVector<int16_t>(100)};
  // Columns 5 to 9 get 300, above the threshold of 100 used below.
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 5; x < 10; ++x) stain.value[y * 10 + x] = 300;
  // The first circle spans columns 5 to 9 and is all stained; the second spans 0 to 4 and has
  // none; the third is centred between columns 4 and 5, so half of it is. The last covers five
  // pixels, of which (10, 5) lies outside the image, leaving 4/5 = 0.8.
  EXPECT_DOUBLE_EQ(stained_share(stain, 100, 7.0f, 5.0f, 2.0f), 1.0);
  EXPECT_DOUBLE_EQ(stained_share(stain, 100, 2.0f, 5.0f, 2.0f), 0.0);
  EXPECT_NEAR(stained_share(stain, 100, 4.5f, 5.0f, 3.0f), 0.5, 0.01);
  // Outside the image is background.
  EXPECT_NEAR(stained_share(stain, 100, 9.0f, 5.0f, 1.0f), 0.8, 1e-9);
}

}  // namespace
}  // namespace tmacut
