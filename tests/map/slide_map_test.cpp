#include "map/slide_map.hpp"

#include <gtest/gtest.h>

#include "slide_painter.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

// A slide of a size tmacut does not reduce, or one that reduces to nothing,
// is decoded once, and that one decoding still gives the map its picture
// and the slide's size.
TEST(SlideMap, ASlideOfASizeNotReducedStillGetsItsPicture) {
  struct Case {
    const char* what;
    uint32_t width, height, picture_width;
  };
  const Case cases[] = {{"smaller than 1000 pixels", 800, 600, 800},
                        {"a single pixel", 1, 1, 1},
                        {"thinner than its reduction", 5000, 2, 1666}};
  const testing::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = (dir.path() / "slide.png").string();
    testing::write_rgb_png_file(path, testing::patterned_image(c.width, c.height));
    const SlideMap map = map_slide(path, "slide");
    EXPECT_FALSE(map.processed()) << c.what;
    EXPECT_EQ(map.failure_kind, FailureKind::cannot_process) << c.what;
    EXPECT_EQ(map.image.width, c.width) << c.what;
    EXPECT_EQ(map.image.height, c.height) << c.what;
    ASSERT_FALSE(map.image.thumbnail_png.empty()) << c.what;
    EXPECT_EQ(testing::read_png_bytes(
                  std::string(map.image.thumbnail_png.begin(), map.image.thumbnail_png.end()))
                  .width,
              c.picture_width)
        << c.what;
  }
}

// The robust detection and its grid go by the figures they are given: cells
// of fewer core radii are narrower, and estimates cleared from farther
// around the cores found are fewer.
TEST(SlideMap, TheRobustDetectionGoesByItsFigures) {
  tools::SlidePlan plan;
  plan.width = 1600, plan.height = 1200, plan.rows = 4, plan.cols = 5, plan.missing = 3;
  const testing::TempDir dir;
  const std::string path = (dir.path() / "slide.png").string();
  testing::write_rgb_png_file(path, tools::paint_slide(plan).image);
  SlideMapOptions options;
  options.detection = DetectionMode::robust;
  const SlideMap scored = map_slide(path, "slide", options);
  options.robust.stain.cell_radii = 1.2f;
  const SlideMap narrow = map_slide(path, "slide", options);
  options.robust = {};
  options.robust.grid.crowded_share = 100;
  const SlideMap cleared = map_slide(path, "slide", options);
  ASSERT_TRUE(scored.processed() && narrow.processed() && cleared.processed());
  ASSERT_EQ(scored.cells.size(), 20u);
  ASSERT_EQ(narrow.cells.size(), 20u);
  EXPECT_LT(narrow.cells[0].square.side, scored.cells[0].square.side);
  EXPECT_EQ(cleared.cells.size(), 17u);
}

}  // namespace
}  // namespace tmacut
