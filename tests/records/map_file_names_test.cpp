#include "records/map_file_names.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

// The workflow's slide_stem (workflow/rules/common.smk) gives the same stems;
// the map file names test runs it on these names.
TEST(SlideStem, AnOmeTiffLosesItsOmeAsWellAsItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"input/block7.ome.tif", "block7"},
      {"block7.OME.TIFF", "block7"},
      {"block7.ome.tiff", "block7"},
      {"block7.tif", "block7"},
      {"block7.ome.png", "block7.ome"},
      {".ome.tif", ".ome"},
      {"a.b.svs", "a.b"},
      {"slide.png", "slide"},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(slide_stem(path).value_or("?"), stem) << path;
}

}  // namespace
}  // namespace tmacut
