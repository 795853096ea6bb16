// The real tissue microarray overview: 6 rows x 8 columns with faint cores and
// empty positions; every cell must be written, the missing ones by estimation.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_tool.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

namespace fs = std::filesystem;

TEST(RealData, EveryCellOfTheSixByEightOverviewIsWritten) {
  const fs::path source = real_slide_path();
  if (!fs::exists(source)) GTEST_SKIP() << "real slide not found at " << source;
  TempDir dir;
  make_work_folders(dir.path());
  fs::copy_file(source, dir / "input" / "overview.png");
  const ToolRun run = run_tool(dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "\"input/overview.png\"\n");
  EXPECT_EQ(file_names(dir / "output"), all_cell_names("overview", 6, 8));
}

}  // namespace
}  // namespace tmacut::testing
