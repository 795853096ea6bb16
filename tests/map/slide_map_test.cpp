#include "map/slide_map.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/stop_request.hpp"
#include "grid/place_name.hpp"
#include "map/slide_verdict.hpp"
#include "pages/map_warnings.hpp"
#include "pages/slide_map_svg.hpp"
#include "records/grid_file.hpp"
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
  ASSERT_EQ(scored.layout.cells.size(), 20u);
  ASSERT_EQ(narrow.layout.cells.size(), 20u);
  EXPECT_LT(narrow.layout.cells[0].square.side, scored.layout.cells[0].square.side);
  EXPECT_EQ(cleared.layout.cells.size(), 17u);
}

// The places the painter laid, as a grid file gives them: each a square
// of `side` around its place, present where its core was painted.
GridFile painted_grid(const tools::SlidePlan& plan, const tools::PaintedSlide& painted,
                      double side) {
  GridFile grid;
  grid.rows = plan.rows, grid.columns = plan.cols;
  for (const tools::PlaceTruth& truth : painted.places) {
    GridPlace place;
    place.name = cell_name(truth.row, truth.column);
    place.row = truth.row, place.column = truth.column;
    place.has_bounds = true;
    place.left = truth.x - side / 2, place.top = truth.y - side / 2;
    place.width = place.height = side;
    place.present = truth.state == tools::PlaceTruth::State::painted;
    grid.places.push_back(place);
  }
  return grid;
}

// A slide held in memory, mapped without a file: its cells are not cut.
class PaintedReader : public SlideReader {
 public:
  explicit PaintedReader(const DecodedImage& image) : image_(image) {}
  DecodedSlide decode(DecodeProgress*) override { return {image_, {}}; }
  bool cuts_elsewhere() const override { return false; }
  CellCut cell_cut() override { return {}; }
  CellPixels cut_cell(const CellSquare&) override { return {}; }
  void set_cell_format(CellFormat) override {}

 private:
  const DecodedImage& image_;
};

tools::SlidePlan layout_plan() {
  tools::SlidePlan plan;
  plan.width = 2400, plan.height = 1800, plan.rows = 6, plan.cols = 8, plan.missing = 4;
  plan.seed = 9;
  plan.margin = 0.15;
  return plan;
}

// Every way a slide's grid is had (found by either detection, given in a
// file, a reference's laid on the cores found) names each painted core by
// its place in the block, on its core, from a slide held in memory.
TEST(SlideMap, EveryGridSourceNamesThePaintedCoresByTheirPlaces) {
  struct Case {
    const char* what;
    DetectionMode detection;
    enum class Source { found, given, reference } source;
    double turn;  // of the section mapped, about the slide's centre
  };
  const Case cases[] = {
      {"found by the row walk", DetectionMode::exact, Case::Source::found, 0},
      {"found on the lattice, turned", DetectionMode::robust, Case::Source::found, 6},
      {"given in a file, turned", DetectionMode::exact, Case::Source::given, 6},
      {"a reference's laid on a turned section", DetectionMode::robust, Case::Source::reference, 6},
  };
  const tools::SlidePlan straight = layout_plan();
  const double pitch = 1800 * (1 - 2 * straight.margin) / straight.rows;
  const GridFile reference = painted_grid(straight, tools::paint_slide(straight), pitch / 2);
  for (const Case& c : cases) {
    tools::SlidePlan plan = straight;
    if (c.turn != 0) plan.section = 1, plan.section_turn = c.turn;
    const tools::PaintedSlide painted = tools::paint_slide(plan);
    const GridFile given = painted_grid(plan, painted, pitch / 2);
    PaintedReader reader(painted.image);
    SlideMapOptions options;
    options.reader = &reader;
    options.detection = c.detection;
    if (c.source == Case::Source::given) options.grid = GivenGrid{&given, "given", ""};
    if (c.source == Case::Source::reference) options.grid = ReferenceGrid{&reference, "reference"};
    const SlideMap map = map_slide("painted", "painted", options);
    ASSERT_TRUE(map.processed()) << c.what << ": " << map.failure;
    EXPECT_EQ(map.layout.rows, plan.rows) << c.what;
    EXPECT_EQ(map.layout.columns, plan.cols) << c.what;
    for (const tools::PlaceTruth& truth : painted.places) {
      if (truth.state != tools::PlaceTruth::State::painted) continue;
      const std::string name = cell_name(truth.row, truth.column);
      const auto cell = std::find_if(
          map.layout.cells.begin(), map.layout.cells.end(),
          [&](const CellRecord& r) { return r.row == truth.row && r.column == truth.column; });
      ASSERT_NE(cell, map.layout.cells.end()) << c.what << ": " << name;
      EXPECT_FALSE(cell->estimated) << c.what << ": " << name;
      EXPECT_LT(std::hypot(cell->centre.x - truth.x, cell->centre.y - truth.y), pitch / 4)
          << c.what << ": " << name;
    }
  }
}

// Each reason detection can find no grid for is kept as its code, decided
// from what the slide gave: one small slide each. (no_grid, regions of a
// core's size that make no grid, has none: thirty blobs scattered at random
// were laid as a grid by either detection, and called "check".)
TEST(SlideMap, EachReasonForNoGridIsItsCode) {
  // A light slide with what `mark` draws on it, dark pixels on light.
  const auto slide = [](uint32_t width, uint32_t height, auto mark) {
    DecodedImage image = testing::flat_image(width, height, 250, 250, 250);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        if (mark(x, y)) {
          uint8_t* px = image.pixels.data() + 3 * (static_cast<size_t>(y) * width + x);
          px[0] = px[1] = px[2] = 40;
        }
    return image;
  };
  const auto nothing = [](uint32_t, uint32_t) { return false; };
  // Short dark strokes: no core's shape, and too few dark pixels for a step
  // in the grey levels.
  const auto strokes = [](uint32_t x, uint32_t y) { return y % 97 < 4 && x % 400 < 300; };
  // Noise in every channel: dark specks everywhere, none of a core's size.
  DecodedImage noise = testing::flat_image(1200, 1000, 0, 0, 0);
  uint32_t state = 1;
  for (uint8_t& value : noise.pixels) {
    state = state * 1664525u + 1013904223u;
    value = static_cast<uint8_t>(state >> 24);
  }
  struct Case {
    const char* what;
    DecodedImage image;
    DetectionMode detection;
    NoGridReason reason;
  };
  const Case cases[] = {
      {"smaller than taken", slide(800, 600, nothing), DetectionMode::exact,
       NoGridReason::too_small},
      {"larger than taken", testing::flat_image(9999000, 1, 250, 250, 250), DetectionMode::exact,
       NoGridReason::too_large},
      {"thinner than its reduction", slide(5000, 2, nothing), DetectionMode::exact,
       NoGridReason::too_thin},
      {"blank", slide(1200, 1000, nothing), DetectionMode::exact, NoGridReason::blank},
      {"blank, by stain", slide(1200, 1000, nothing), DetectionMode::robust, NoGridReason::blank},
      {"no step in the grey levels", slide(1200, 1000, strokes), DetectionMode::exact,
       NoGridReason::no_threshold},
      {"noise", noise, DetectionMode::exact, NoGridReason::few_regions},
      {"no core's shape", slide(1200, 1000, strokes), DetectionMode::robust,
       NoGridReason::no_core_shapes},
  };
  for (const Case& c : cases) {
    PaintedReader reader(c.image);
    SlideMapOptions options;
    options.reader = &reader;
    options.detection = c.detection;
    const SlideMap map = map_slide("slide", "slide", options);
    EXPECT_FALSE(map.processed()) << c.what;
    EXPECT_EQ(no_grid_reason_code(no_grid_reason(map)), no_grid_reason_code(c.reason))
        << c.what << ": " << map.failure << " (" << plain_reason(map) << ")";
  }
}

// Overviews smaller than tmacut takes (figures and photos of arrays, 400 to
// 1000 pixels on the longer side) are read by the robust detection at their
// own resolution, every core named by its place; the exact detection keeps
// tmacut's limit.
TEST(SlideMap, SmallOverviewsAreReadByTheRobustDetection) {
  for (const uint32_t width : {450u, 800u}) {
    tools::SlidePlan plan;
    plan.width = width, plan.height = width * 3 / 4, plan.rows = 5, plan.cols = 7;
    plan.missing = 2, plan.seed = 4;
    const tools::PaintedSlide painted = tools::paint_slide(plan);
    for (const DetectionMode detection : {DetectionMode::robust, DetectionMode::exact}) {
      PaintedReader reader(painted.image);
      SlideMapOptions options;
      options.reader = &reader;
      options.detection = detection;
      const SlideMap map = map_slide("small", "small", options);
      if (detection == DetectionMode::exact) {
        EXPECT_EQ(no_grid_reason(map), NoGridReason::too_small) << width;
        continue;
      }
      ASSERT_TRUE(map.processed()) << width << ": " << map.failure;
      EXPECT_EQ(map.image.divisor, 1u);
      EXPECT_TRUE(check_reasons(map).empty()) << width;
      for (const tools::PlaceTruth& truth : painted.places) {
        if (truth.state != tools::PlaceTruth::State::painted) continue;
        const auto cell = std::find_if(
            map.layout.cells.begin(), map.layout.cells.end(),
            [&](const CellRecord& r) { return r.row == truth.row && r.column == truth.column; });
        ASSERT_NE(cell, map.layout.cells.end())
            << width << ": " << cell_name(truth.row, truth.column);
        EXPECT_FALSE(cell->estimated) << width << ": " << cell_name(truth.row, truth.column);
        EXPECT_LT(std::hypot(cell->centre.x - truth.x, cell->centre.y - truth.y), width / 40.0)
            << width << ": " << cell_name(truth.row, truth.column);
      }
    }
  }
}

// A slide whose resolution is a program's placeholder says so in its
// caption (and so its record and page); a scanner's resolution is not said.
TEST(SlideMap, APlaceholderResolutionIsSaid) {
  tools::SlidePlan plan = layout_plan();
  tools::PaintedSlide painted = tools::paint_slide(plan);
  const std::string said =
      "resolution 72 dpi: a placeholder, not a scanner's; the pixel size is taken as unknown";
  for (const uint32_t per_metre : {2835u, 4000000u}) {
    painted.image.pixels_per_metre_across = painted.image.pixels_per_metre_down = per_metre;
    PaintedReader reader(painted.image);
    SlideMapOptions options;
    options.reader = &reader;
    const std::vector<std::string> caption = map_caption(map_slide("s", "s", options));
    EXPECT_EQ(std::count(caption.begin(), caption.end(), said), per_metre == 2835 ? 1 : 0)
        << per_metre;
  }
}

// A dense array (100 x 100 cores 50 pixels apart, 18 of glass between
// them) merges into one patch on the working image: one cell wider than the
// slide is never cut.
TEST(SlideMap, ADenseArrayMergedIntoOnePatchIsNotCut) {
  DecodedImage image = testing::flat_image(5100, 5100, 245, 245, 245);
  for (uint32_t row = 0; row < 100; ++row) {
    for (uint32_t column = 0; column < 100; ++column) {
      const int cx = 75 + 50 * static_cast<int>(column), cy = 75 + 50 * static_cast<int>(row);
      for (int dy = -16; dy <= 16; ++dy) {
        for (int dx = -16; dx <= 16; ++dx) {
          if (dx * dx + dy * dy > 16 * 16) continue;
          uint8_t* pixel = &image.pixels[3 * (static_cast<size_t>(cy + dy) * 5100 + (cx + dx))];
          pixel[0] = 150, pixel[1] = 80, pixel[2] = 140;
        }
      }
    }
  }
  PaintedReader reader(image);
  SlideMapOptions options;
  options.reader = &reader;
  options.detection = DetectionMode::robust;
  const SlideMap map = map_slide("dense", "dense", options);
  EXPECT_FALSE(map.processed());
  EXPECT_EQ(map.failure_kind, FailureKind::cannot_process);
  EXPECT_EQ(plain_reason(map), "its cores may lie too close together to be parted at this scale");
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// A map of two blocks as a lattice names them: a 2 x 2 cluster in columns 1
// and 2, and beside it an array of `rows` x `columns` from column 3 on, every
// place holding a core.
SlideMap two_block_map(uint32_t rows, uint32_t columns) {
  SlideMap map;
  map.layout.blocks.push_back({0, 0, 2, 2, 40, 0, 0, 40, 4});
  map.layout.blocks.push_back({0, 2, rows, columns, 40, 0, 0, 40, rows * columns});
  map.layout.rows = rows, map.layout.columns = columns + 2;
  for (const GridBlock& block : map.layout.blocks) {
    for (uint32_t r = 0; r < block.rows; ++r) {
      for (uint32_t c = 0; c < block.columns; ++c) {
        CellRecord cell;
        cell.row = block.first_row + r, cell.column = block.first_column + c;
        cell.tissue = 0.8;
        map.layout.cells.push_back(cell);
      }
    }
  }
  return map;
}

// An array map of rows x columns naming every place "case-<row>-<column>",
// both from 1.
ArrayMap full_array_map(uint32_t rows, uint32_t columns) {
  std::string text = "row,column,case_id\n";
  for (uint32_t r = 1; r <= rows; ++r) {
    for (uint32_t c = 1; c <= columns; ++c)
      text += std::to_string(r) + "," + std::to_string(c) + ",case-" + std::to_string(r) + "-" +
              std::to_string(c) + "\n";
  }
  return read_array_map(text).value();
}

// A map of the main block goes to the main block's cores, never to the
// cores two columns to their left; a map no block fits names no core.
TEST(SlideMap, AnArrayMapGoesToTheBlockItFitsOrToNone) {
  SlideMap map = two_block_map(12, 15);
  lay_array_map(full_array_map(12, 15), map);
  EXPECT_FALSE(map.array_map_misfit);
  for (const CellRecord& cell : map.layout.cells) {
    if (cell.column < 2) {
      EXPECT_EQ(cell.case_id, "") << cell.name();
    } else {
      EXPECT_EQ(cell.case_id,
                "case-" + std::to_string(cell.row + 1) + "-" + std::to_string(cell.column - 1))
          << cell.name();
    }
  }
  ASSERT_FALSE(map.warnings.empty());
  EXPECT_EQ(map.warnings.front().code, WarningCode::array_map_on_block);
  EXPECT_EQ(map.warnings.front().block, (GridSpan{0, 2, 12, 15}));
  EXPECT_EQ(warning_text(map.warnings.front()),
            "the array map (12 x 15) is laid on the block of rows A to L, columns 3 to 17; the "
            "other blocks' cells have no case");

  const struct {
    const char* what;
    SlideMap map;
    ArrayMap array_map;
  } misfits[] = {
      {"a map of no block's size", two_block_map(12, 15), full_array_map(12, 14)},
      {"a map that fits two blocks alike", two_block_map(2, 2), full_array_map(2, 2)},
  };
  for (auto c : misfits) {
    lay_array_map(c.array_map, c.map);
    EXPECT_TRUE(c.map.array_map_misfit) << c.what;
    for (const CellRecord& cell : c.map.layout.cells) EXPECT_EQ(cell.case_id, "") << c.what;
    ASSERT_FALSE(c.map.warnings.empty());
    EXPECT_EQ(c.map.warnings.front().code, WarningCode::array_map_misfit) << c.what;
    EXPECT_TRUE(warning_text(c.map.warnings.front()).ends_with(": no case IDs were written"))
        << warning_text(c.map.warnings.front());
  }
}

// A map given block by block names each block's cores by its own places;
// one block that does not fit names none.
TEST(SlideMap, AnArrayMapByBlockNamesEachBlocksCores) {
  std::string text = "block,row,column,case_id\n";
  for (uint32_t r = 1; r <= 2; ++r)
    for (uint32_t c = 1; c <= 2; ++c)
      text += "1," + std::to_string(r) + "," + std::to_string(c) + ",control-" + std::to_string(r) +
              std::to_string(c) + "\n";
  for (uint32_t r = 1; r <= 12; ++r)
    for (uint32_t c = 1; c <= 15; ++c)
      text += "2," + std::to_string(r) + "," + std::to_string(c) + ",case-" + std::to_string(r) +
              "-" + std::to_string(c) + "\n";
  const ArrayMap by_block = read_array_map(text).value();
  ASSERT_EQ(by_block.blocks.size(), 2u);
  SlideMap map = two_block_map(12, 15);
  lay_array_map(by_block, map);
  EXPECT_FALSE(map.array_map_misfit);
  for (const CellRecord& cell : map.layout.cells) {
    const std::string want =
        cell.column < 2
            ? "control-" + std::to_string(cell.row + 1) + std::to_string(cell.column + 1)
            : "case-" + std::to_string(cell.row + 1) + "-" + std::to_string(cell.column - 1);
    EXPECT_EQ(cell.case_id, want) << cell.name();
  }
  // The array block one row short: no cell gets a case.
  SlideMap shorter = two_block_map(13, 15);
  lay_array_map(by_block, shorter);
  EXPECT_TRUE(shorter.array_map_misfit);
  for (const CellRecord& cell : shorter.layout.cells) EXPECT_EQ(cell.case_id, "") << cell.name();
  EXPECT_EQ(warning_text(shorter.warnings.front()),
            "the array map's block 2 (12 x 15) does not fit the grid's block 2 (13 x 15): no case "
            "IDs were written");
  EXPECT_EQ(read_array_map("block,row,column,case_id\nx,1,1,a\n").error(),
            "line 2: the block is not a number from 1");
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// A stop asked for from outside (Python's Ctrl-C) ends the map while the
// slide is read, as a failure that names it; once cleared, slides map again.
TEST(SlideMap, AStopAskedForEndsTheMapWhileTheSlideIsRead) {
  tools::SlidePlan plan;
  plan.width = 1600, plan.height = 1200, plan.rows = 4, plan.cols = 5;
  const testing::TempDir dir;
  const std::string path = (dir.path() / "slide.png").string();
  testing::write_rgb_png_file(path, tools::paint_slide(plan).image);
  ask_to_stop();
  const SlideMap stopped = map_slide(path, "slide");
  clear_stop_request();
  EXPECT_FALSE(stopped.processed());
  EXPECT_EQ(stopped.failure, "stopped on request");
  EXPECT_TRUE(stopped.layout.cells.empty());
  EXPECT_TRUE(map_slide(path, "slide").processed());
}

}  // namespace
}  // namespace tmacut
