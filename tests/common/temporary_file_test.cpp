/*
 * Exercises a temporary file through its life: created next to a target, written, then either
 * renamed over the target or removed on destruction. The tests look at the directory itself,
 * counting entries, so a leftover file shows up as a failure.
 */
#include "common/temporary_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>

#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryFile, IsHiddenBesideItsTargetUniqueAndRemovedUnlessRenamed) {
  testing::TempDir dir;
  const std::string target = (dir / "s_A-1.png").string();
  std::set<std::string> names;
  {
    // All 20 files target the same name and are alive together, so their names must differ. The
    // closing brace destroys them, after which the directory must be empty.
    std::vector<TemporaryFile> files(20);
    for (size_t i = 0; i < files.size(); ++i) {
      ASSERT_EQ(files[i].create(target), 0);
      const fs::path path = files[i].path();
      EXPECT_EQ(path.parent_path(), dir.path());
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(path.filename().string().rfind(".s_A-1.png.", 0), 0u) << path;
      names.insert(path.string());
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 20);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 0);
}

TEST(TemporaryFile, RenamedIntoPlaceItReplacesALinkAndFollowsNone) {
  testing::TempDir dir;
  testing::write_file(dir / "outside", "keep me");
  fs::create_symlink(dir / "outside", dir / "cell.png");
  TemporaryFile file;
  ASSERT_EQ(file.create((dir / "cell.png").string()), 0);
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_EQ(file.write(bytes, sizeof bytes), 0);
  ASSERT_EQ(file.rename_into_place((dir / "cell.png").string()), 0);
  EXPECT_EQ(testing::read_file(dir / "outside"), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir / "cell.png"));
  EXPECT_EQ(testing::read_file(dir / "cell.png"), std::string("\1\2\3"));
  // The two entries are "outside" and "cell.png"; the temporary name is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
}

TEST(TemporaryFile, AFileSizeLimitIsAnErrorNotASignal) {
  testing::TempDir dir;
  // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails with
  // EFBIG instead.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  // Only the soft limit is lowered, so an unprivileged process can raise it again.
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  TemporaryFile file;
  const int created = file.create((dir / "cell.png").string());
  const std::vector<uint8_t> bytes(5000, 7);
  const int written = file.write(bytes.data(), bytes.size());
  // Limit and handler are restored before the expectations, so a failed check cannot leave them in
  // force for later tests.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(written, EFBIG);
}

}  // namespace
}  // namespace tmacut
