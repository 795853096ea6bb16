#include "map/slide_map.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(map.width, c.width) << c.what;
    EXPECT_EQ(map.height, c.height) << c.what;
    ASSERT_FALSE(map.thumbnail_png.empty()) << c.what;
    EXPECT_EQ(
        testing::read_png_bytes(std::string(map.thumbnail_png.begin(), map.thumbnail_png.end()))
            .width,
        c.picture_width)
        << c.what;
  }
}

}  // namespace
}  // namespace tmacut
