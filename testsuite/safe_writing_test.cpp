// Cell files cannot be redirected through links, survive file size limits
// and interruption, and never mix the bytes of two runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "run_tool.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

namespace fs = std::filesystem;

// Every entry is a regular file that decodes as an RGB PNG.
void expect_only_complete_pngs(const fs::path& folder) {
  // symlink_status looks at the entry itself, so a link fails here even if it points to a good
  // PNG. Colour type 2 is PNG's RGB without alpha. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  for (const std::string& name : file_names(folder)) {
    const fs::path path = folder / name;
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name;
    EXPECT_EQ(read_png(path).colour_type, 2) << name;
  }
}

// Links are planted at one final cell name and at two temporary names. A write that followed any
// of them would change the text of an outside file, which is compared after the run.
TEST(SafeWriting, LinksAtCellAndTemporaryNamesRedirectNothing) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "s.png", small_slide(21));
  write_file(dir / "outside-cell", "someone else's cell");
  write_file(dir / "outside-temporary", "someone else's file");
  fs::create_symlink(dir / "outside-cell", dir / "output" / "s_A-1.png");
  fs::create_symlink(dir / "outside-temporary", dir / "output" / ".s_A-1.png.tmp");
  fs::create_symlink(dir / "outside-temporary", dir / "output" / ".s_A-2.png.tmp");

  const ToolRun run = run_tool(dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "outside-cell"), "someone else's cell");
  EXPECT_EQ(read_file(dir / "outside-temporary"), "someone else's file");
  // Removes the links themselves, not their targets, and doesn't fail if they are already gone.
  // The listing can then be compared with the twelve cell names alone.
  fs::remove(dir / "output" / ".s_A-1.png.tmp");
  fs::remove(dir / "output" / ".s_A-2.png.tmp");
  EXPECT_EQ(file_names(dir / "output"), all_cell_names("s", 3, 4));
  expect_only_complete_pngs(dir / "output");
}

TEST(SafeWriting, AFileSizeLimitIsReportedAndLeavesNothing) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "s.png", small_slide(21));
  // Going over this limit raises SIGXFSZ, which by default kills the process. Status 101 with a
  // message therefore shows that the tool outlived the signal and reported the failed write. The
  // limit also holds for the file that receives standard error, so the report has to fit in 4096
  // bytes.
  const ToolRun run = run_tool(dir.path(), {.file_size_limit = 4096});
  EXPECT_EQ(run.status, 101) << run.err;
  EXPECT_NE(run.err.find("cannot write the cell image \"./output/s_A-1.png\": File too large"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(file_names(dir / "output"), std::vector<std::string>{});
}

TEST(SafeWriting, SigtermDuringExportLeavesOnlyCompleteCells) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan;
  // 8 x 12 gives 96 cells to write from a large image, so that the signal can arrive while the
  // export is still going on.
  plan.width = 6000, plan.height = 4000, plan.rows = 8, plan.cols = 12, plan.missing = 4,
  plan.seed = 11;
  write_slide(dir.path(), "big.png", plan);
  const pid_t child = start_tool(dir.path());
  // The first entry in ./output, a temporary file most likely, means export has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The deadline keeps the test from hanging if no entry ever appears. The signal is sent in
  // either case, and the checks below decide.
  while (fs::is_empty(dir / "output") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(child, SIGTERM);
  const ToolRun run = finish_tool(child, dir.path());
  // The process has to die of the signal itself: an exit with some status, even after the message,
  // would leave run.signal at 0.
  EXPECT_EQ(run.signal, SIGTERM) << "status " << run.status << ": " << run.err;
  // The user is told what was kept.
  EXPECT_NE(run.err.find("tmacut: interrupted: the cells written before stay in ./output"),
            std::string::npos)
      << run.err;
  // Temporary names begin with a dot, as in .s_A-1.png.tmp, so one left over from the interrupted
  // cell is caught here.
  for (const std::string& name : file_names(dir / "output")) EXPECT_NE(name[0], '.') << name;
  expect_only_complete_pngs(dir / "output");
}

// The run in single has no rival and gives the expected bytes. Both folders get the same slide
// from seed 21, so each shared cell must equal its counterpart exactly; a file mixed from two
// writers would differ.
TEST(SafeWriting, TwoConcurrentRunsLeaveTheFilesOfOne) {
  TempDir single, shared;
  for (const TempDir* dir : {&single, &shared}) {
    make_work_folders(dir->path());
    write_slide(dir->path(), "s.png", small_slide(21));
  }
  ASSERT_EQ(run_tool(single.path()).status, 0);
  // Both runs share the working folder; each writes its streams to its own files.
  fs::create_directory(shared / "a");
  // Folders a and b keep the captured streams apart, because their file names are fixed, while the
  // links lead both runs to one input and one output.
  fs::create_directory(shared / "b");
  fs::create_symlink(shared / "input", shared / "a" / "input");
  fs::create_symlink(shared / "output", shared / "a" / "output");
  fs::create_symlink(shared / "input", shared / "b" / "input");
  fs::create_symlink(shared / "output", shared / "b" / "output");
  const pid_t first = start_tool(shared / "a");
  // Both runs are started before either is waited for, so that they can overlap.
  const pid_t second = start_tool(shared / "b");
  EXPECT_EQ(finish_tool(first, shared / "a").status, 0);
  EXPECT_EQ(finish_tool(second, shared / "b").status, 0);
  const std::vector<std::string> names = file_names(single / "output");
  // Equal listings also show that neither run left a temporary file. The test stops here if they
  // differ, before files are read by name.
  ASSERT_EQ(file_names(shared / "output"), names);
  for (const std::string& name : names) {
    EXPECT_EQ(read_file(shared / "output" / name), read_file(single / "output" / name)) << name;
  }
}

}  // namespace
}  // namespace tmacut::testing
