// Whole runs over generated slides: names, sizes and content of the cell images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "detection/detect_cores.hpp"
#include "grid/slide_layout.hpp"
#include "preparation/working_image.hpp"
#include "run_tool.hpp"
#include "slides/compose_cell_image.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

namespace fs = std::filesystem;

// The side every cell image of the slide must have: the core size limit
// scaled back to full resolution.
uint32_t expected_side(const DecodedImage& image) {
  // Runs the same detection in-process that the tool is expected to run, so the tests hold the
  // tool's files to the library's own answer for that image, not to a fixed number that would go
  // stale when detection changes.
  const CoreDetection found = detect_cores(make_working_image(image));
  return cell_side(found.core_size_limit, found.frame.divisor);
}

TEST(Export, AGeneratedSlideGivesEveryCellAsAnRgbSquare) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan;
  // Four cores are left unpainted, yet the names expected below cover the full 5 x 7 grid: an
  // empty place still gets its file, 35 in all.
  plan.width = 2400, plan.height = 1800, plan.rows = 5, plan.cols = 7, plan.missing = 4,
  plan.seed = 11;
  const tools::PaintedSlide slide = tools::paint_slide(plan);
  write_rgb_png_file(dir / "input" / "slide7.png", slide.image);

  const ToolRun run = run_tool(dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "\"input/slide7.png\"\n");
  EXPECT_EQ(file_names(dir / "output"), all_cell_names("slide7", 5, 7));
  const uint32_t side = expected_side(slide.image);
  EXPECT_GT(side, 0u);
  // The side is scaled back up from an image reduced by 2, so an odd side would mean the scaling
  // was lost or done differently.
  EXPECT_EQ(side % 2, 0u);  // divisor 2
  for (const std::string& name : file_names(dir / "output")) {
    const ReadPng png = read_png(dir / "output" / name);
    EXPECT_EQ(png.colour_type, 2) << name;
    EXPECT_EQ(png.bit_depth, 8) << name;
    EXPECT_EQ(png.width, side) << name;
    EXPECT_EQ(png.height, side) << name;
  }
}

TEST(Export, CellsReachingPastTheImageEdgeAreWhiteThere) {
  // The generated background never reaches 255, so white pixels in a cell can
  // only come from outside the image.
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan = small_slide(5);
  // With no gaps planted, A-1 and B-2 both hold a real core, so the centre of the corner cell
  // cannot be mere background.
  plan.missing = 0;
  plan.margin = -0.03;  // the outer cores are cut by the image edge
  write_slide(dir.path(), "edge.png", plan);
  ASSERT_EQ(run_tool(dir.path()).status, 0);
  const ReadPng corner = read_png(dir / "output" / "edge_A-1.png");
  const ReadPng inner = read_png(dir / "output" / "edge_B-2.png");
  const auto white_at = [](const ReadPng& png, uint32_t x, uint32_t y) {
    // Pixels are rows of 3-byte RGB: in an image 100 wide, x = 2, y = 1 starts at byte 3 * (1 *
    // 100 + 2) = 306. The cast keeps the product out of 32-bit arithmetic.
    const uint8_t* p = png.pixels.data() + 3 * (static_cast<size_t>(y) * png.width + x);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  // The corner lies outside the slide both ways, the next point only to the left and the third
  // only above, so each overhang is checked by itself.
  EXPECT_TRUE(white_at(corner, 0, 0));
  EXPECT_TRUE(white_at(corner, 0, corner.height / 2));
  EXPECT_TRUE(white_at(corner, corner.width / 2, 0));
  EXPECT_FALSE(white_at(corner, corner.width / 2, corner.height / 2));
  // Counts single bytes, which is stricter than white_at: one channel at 255 anywhere in this
  // interior cell fails the test.
  EXPECT_EQ(std::count(inner.pixels.begin(), inner.pixels.end(), 255), 0);
}

TEST(Export, AFailingThirdFileLeavesTheFirstTwoExported) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "a.png", small_slide(1));
  write_slide(dir.path(), "b.png", small_slide(2));
  // Under the 1000-pixel minimum, so this slide is refused although it is a valid PNG.
  write_rgb_png_file(dir / "input" / "c.png", flat_image(999, 999, 10, 10, 10));
  write_slide(dir.path(), "d.png", small_slide(3));
  write_slide(dir.path(), "e.png", small_slide(4));

  const ToolRun run = run_tool(dir.path());
  EXPECT_EQ(run.status, 101);
  // Each name is printed before its slide is processed, so the failing c.png appears; d.png and
  // e.png do not, because the run stops at the first failure.
  EXPECT_EQ(run.out, "\"input/a.png\"\n\"input/b.png\"\n\"input/c.png\"\n");
  EXPECT_NE(run.err.find("\nSorry, we could not process this image!\n"), std::string::npos)
      << run.err;
  std::vector<std::string> expected = all_cell_names("a", 3, 4);
  for (const std::string& name : all_cell_names("b", 3, 4)) expected.push_back(name);
  EXPECT_EQ(file_names(dir / "output"), expected);
}

TEST(Export, AMissingOutputFolderIsReported) {
  TempDir dir;
  // Made by hand because make_work_folders would create the output folder too.
  fs::create_directory(dir / "input");
  write_slide(dir.path(), "a.png", small_slide(1));
  const ToolRun run = run_tool(dir.path());
  EXPECT_EQ(run.status, 101);
  // Said before the slide is decoded: the progress never reaches it.
  EXPECT_NE(run.err.find("cannot write the cell images: there is no folder \"./output\" (create "
                         "it with mkdir output): No such file or directory"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "\"input/a.png\"\n");
  EXPECT_FALSE(fs::exists(dir / "output"));
  // No input folder: status 0, as ever, and a word on standard error.
  fs::remove_all(dir / "input");
  // The output folder is still absent here, but with no slides to cut that is no error.
  const ToolRun bare = run_tool(dir.path());
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.out, "");
  EXPECT_NE(bare.err.find("there is no folder \"input\" here"), std::string::npos) << bare.err;
}

TEST(Export, OneProcessorOrNoThreadAtAllGivesTheSameFiles) {
  // A process group whose members may start no thread (where this machine
  // lets the tests make one): every stage then runs on the main thread.
  struct ProcessGroup {
    // The process id keeps test processes running at the same time from sharing a group.
    fs::path path = "/sys/fs/cgroup/pids/tmacut-test-" + std::to_string(getpid());
    bool made = false;
    ProcessGroup() {
      std::error_code error;
      // False on an error and also when the folder already exists, so the destructor removes only
      // a group this object made.
      made = fs::create_directory(path, error);
    }
    ~ProcessGroup() {
      std::error_code error;
      if (made) fs::remove(path, error);  // empty again once the tool has ended
    }
  } group;
  // The limit counts threads as well as processes, so 1 leaves room for the main thread alone.
  // Without the flush the "1" would sit in the stream's buffer, and a write the kernel refuses
  // would still look like success.
  const bool limited = group.made && std::ofstream(group.path / "pids.max") << "1" << std::flush;
  struct Case {
    const char* name;
    RunOptions options;
  };
  const Case cases[] = {
      {"one processor", {.one_processor = true}},
      {"no thread", {.cgroup_procs = (group.path / "cgroup.procs").string()}},
  };
  TempDir normal_dir;
  make_work_folders(normal_dir.path());
  tools::SlidePlan plan = small_slide(8);
  plan.rows = 5, plan.cols = 6;
  write_slide(normal_dir.path(), "s.png", plan);
  const ToolRun normal = run_tool(normal_dir.path());
  ASSERT_EQ(normal.status, 0) << normal.err;
  const std::vector<std::string> names = file_names(normal_dir / "output");
  for (const Case& c : cases) {
    if (!c.options.cgroup_procs.empty() && !limited) {
      // A printed line and continue, since GTEST_SKIP would leave the whole test and mark it
      // skipped.
      std::cout << "skipped \"" << c.name << "\": no pids cgroup can be made here\n";
      continue;
    }
    TempDir dir;
    make_work_folders(dir.path());
    write_slide(dir.path(), "s.png", plan);
    const ToolRun run = run_tool(dir.path(), c.options);
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, normal.out) << c.name;
    ASSERT_EQ(file_names(dir / "output"), names) << c.name;
    for (const std::string& name : names) {
      EXPECT_EQ(read_file(dir / "output" / name), read_file(normal_dir / "output" / name))
          << c.name << ": " << name;
    }
  }
}

TEST(Export, RunningTwiceGivesTheSameFilesAndStemsKeepTheirDots) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "a\"b.c.png", small_slide(6));
  // A name that is only a leading dot and letters has no extension under std::filesystem, so its
  // stem is ".png" and its cells are named like ".png_A-1.png".
  write_slide(dir.path(), ".png", small_slide(7));
  const ToolRun first = run_tool(dir.path());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "\"input/.png\"\n\"input/a\\\"b.c.png\"\n");
  std::vector<std::string> expected = all_cell_names(".png", 3, 4);
  for (const std::string& name : all_cell_names("a\"b.c", 3, 4)) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(file_names(dir / "output"), expected);

  std::vector<std::string> contents;
  // Read into memory now, because the second run writes over these same files.
  for (const std::string& name : expected) contents.push_back(read_file(dir / "output" / name));
  ASSERT_EQ(run_tool(dir.path()).status, 0);
  ASSERT_EQ(file_names(dir / "output"), expected);
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(read_file(dir / "output" / expected[k]), contents[k]) << expected[k];
  }
}

}  // namespace
}  // namespace tmacut::testing
