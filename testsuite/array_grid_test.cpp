// Generated slides with what real arrays show (a turn and shear, a bend,
// blocks offset from each other, the glass's edge, a lost column): through
// the robust detection, every painted core gets the name of its place.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "export/cell_file_name.hpp"
#include "map/slide_map.hpp"
#include "map/slide_verdict.hpp"
#include "slide_painter.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

struct ArrayCase {
  const char* name;
  tools::SlidePlan plan;
  const char* blocks;  // as the caption lists them: "1 block: 10 x 11"
  // Why a person is asked to look, though every core is named right: what
  // was left out of the names was said.
  const char* reasons = "";
};

void PrintTo(const ArrayCase& c, std::ostream* os) {
  *os << c.name;
}

class ArrayGrids : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayGrids, EveryPaintedCoreIsNamedByItsPlace) {
  const ArrayCase& c = GetParam();
  const tools::PaintedSlide slide = tools::paint_slide(c.plan);
  TempDir dir;
  const std::filesystem::path path = dir / "slide.png";
  write_rgb_png_file(path, slide.image);
  SlideMapOptions options;
  options.detection = DetectionMode::robust;
  const SlideMap map = map_slide(path.string(), "slide", options);
  ASSERT_TRUE(map.processed()) << map.failure;
  ASSERT_TRUE(map.found);
  std::string blocks = std::to_string(map.layout.blocks.size()) +
                       (map.layout.blocks.size() == 1 ? " block:" : " blocks:");
  for (size_t b = 0; b < map.layout.blocks.size(); ++b)
    blocks += (b == 0 ? " " : ", ") + std::to_string(map.layout.blocks[b].rows) + " x " +
              std::to_string(map.layout.blocks[b].columns);
  EXPECT_EQ(blocks, c.blocks);
  size_t painted = 0;
  for (const tools::PlaceTruth& place : slide.places) {
    // The cell nearest each place: a painted core's is detected there.
    const CellRecord* nearest = nullptr;
    double best = 0;
    for (const CellRecord& cell : map.layout.cells) {
      const double d = std::hypot(cell.centre.x - place.x, cell.centre.y - place.y);
      if (nearest == nullptr || d < best) nearest = &cell, best = d;
    }
    ASSERT_NE(nearest, nullptr);
    const std::string want = cell_name(place.row, place.column);
    EXPECT_EQ(nearest->name(), want) << "the place at " << place.x << ", " << place.y;
    if (place.state == tools::PlaceTruth::State::painted) {
      ++painted;
      EXPECT_FALSE(nearest->estimated) << want;
    }
  }
  // No cell besides the places: not on the glass's edge, not between blocks.
  EXPECT_EQ(map.layout.cells.size(), slide.places.size());
  EXPECT_EQ(painted, slide.cores.size());
  // Named right, and so not sent to a person but for what was left out.
  std::string reasons;
  for (const CheckReason reason : check_reasons(map)) {
    if (!reasons.empty()) reasons += ' ';
    reasons += check_reason_code(reason);
  }
  EXPECT_EQ(reasons, c.reasons);
}

tools::SlidePlan array(uint64_t seed, uint32_t rows, uint32_t cols,
                       void (*feature)(tools::SlidePlan&)) {
  tools::SlidePlan p;
  p.width = 2000, p.height = 1500, p.rows = rows, p.cols = cols, p.missing = 5, p.seed = seed;
  feature(p);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, ArrayGrids,
    ::testing::Values(
        ArrayCase{
            "turned_12_degrees_and_sheared",
            array(3, 10, 11, [](tools::SlidePlan& p) { p.rotation_degrees = 12, p.shear = 0.08; }),
            "1 block: 10 x 11"},
        ArrayCase{"bent", array(4, 10, 12, [](tools::SlidePlan& p) { p.bend = 0.45; }),
                  "1 block: 10 x 12"},
        ArrayCase{
            "three_blocks_offset_half_a_row",
            array(5, 9, 18,
                  [](tools::SlidePlan& p) { p.width = 2400, p.blocks = 3, p.block_shift = 0.5; }),
            "3 blocks: 9 x 6, 9 x 6, 9 x 6"},
        ArrayCase{"the_glass_edge",
                  array(6, 8, 12, [](tools::SlidePlan& p) { p.slide_edge = true; }),
                  "1 block: 8 x 12"},
        // Five columns in three blocks, the last a single column whose
        // seventh core is lost: a line of the array on the others' rows.
        ArrayCase{
            "five_columns_in_three_blocks_the_last_a_single_column",
            array(9, 8, 5,
                  [](tools::SlidePlan& p) { p.missing = 3, p.blocks = 3, p.block_shift = 0.25; }),
            "3 blocks: 8 x 2, 8 x 2, 8 x 1"},
        ArrayCase{"a_lost_column",
                  array(7, 5, 7, [](tools::SlidePlan& p) { p.empty_columns = {3}; }),
                  "1 block: 5 x 7"},
        // A photo of the whole glass: a printed "+", a handwritten label, the
        // light falling off with a grey cast.
        ArrayCase{"a_photo_of_the_glass",
                  array(3, 9, 15,
                        [](tools::SlidePlan& p) {
                          p.width = 3130, p.height = 1042, p.margin = 0.12;
                          p.printed_mark = true, p.label_letters = 6, p.uneven_light = 0.3;
                        }),
                  "1 block: 9 x 15"},
        ArrayCase{"the_glass_edge_as_patches",
                  array(6, 10, 12, [](tools::SlidePlan& p) { p.edge_patches = true; }),
                  "1 block: 10 x 12"},
        // The glass's patches a step right of the last column, at the array's
        // rows every other patch: taken for an eleventh column, they moved
        // every name a row down (the top patch made a row of its own).
        ArrayCase{"the_glass_edge_as_patches_a_step_beside_the_array",
                  array(1, 8, 10,
                        [](tools::SlidePlan& p) {
                          p.width = 3000, p.height = 2200, p.missing = 0, p.edge_patches = true;
                          p.printed_mark = true, p.label_letters = 8, p.pen_strokes = 3;
                          p.uneven_light = 0.3;
                        }),
                  "1 block: 8 x 10", "cores_off_grid edge_band"},
        // Multiplexed scans shown as one RGB picture on black, as figures
        // show them: nuclei blue, cells by marker, dark between cells; the
        // first an overview under 1000 pixels, the second a 4 x 4 of 420.
        ArrayCase{"a_multicolour_composite_on_black",
                  array(5, 6, 8,
                        [](tools::SlidePlan& p) {
                          p.width = 760, p.height = 640, p.missing = 3, p.multicolour = true;
                        }),
                  "1 block: 6 x 8"},
        ArrayCase{"a_small_multicolour_composite_of_4_x_4",
                  array(3, 4, 4,
                        [](tools::SlidePlan& p) {
                          p.width = 420, p.height = 420, p.missing = 0, p.multicolour = true;
                        }),
                  "1 block: 4 x 4"}),
    [](const ::testing::TestParamInfo<ArrayCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tmacut::testing
