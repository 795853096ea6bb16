// The status line: shown and cleared on a terminal, absent everywhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_tool.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

// The defaults, status -1 and two empty strings, are what a caller gets when no pseudo-terminal
// can be opened, so a test's status check then fails.
struct TerminalRun {
  int status = -1;
  std::string out, terminal;
};

// Runs tmacut with standard error on a pseudo-terminal.
TerminalRun run_on_terminal(const std::filesystem::path& folder) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  const std::string out_name = (folder / ".tool_stdout").string();
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    if (chdir(folder.c_str()) != 0) _exit(127);
    // Standard output goes to a file and only standard error to the terminal, so a test can check
    // the two streams apart.
    dup2(open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(slave, 2);
    execl(TMACUT_BINARY, "tmacut", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The child holds its own copy. While the parent kept this one open, the read loop below would
  // never see the terminal hang up.
  close(slave);
  TerminalRun run;
  char buffer[4096];
  // On Linux the read fails with EIO once the last slave end is closed, so -1 ends the loop as 0
  // would. Reading before waitpid keeps the child from blocking on a full terminal buffer.
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
    run.terminal.append(buffer, got);
  close(master);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = read_file(out_name);
  std::filesystem::remove(out_name);
  return run;
}

TEST(Progress, ATerminalSeesTheFileStageAndCellsThenAClearedLine) {
  TempDir dir;
  make_work_folders(dir.path());
  // Three of the 3 x 4 places are left empty, yet the count expected below is 12: places without a
  // core are written too.
  write_slide(dir.path(), "s.png", small_slide(4, 3));
  const TerminalRun run = run_on_terminal(dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\"input/s.png\"\n");
  EXPECT_NE(run.terminal.find("input/s.png (1 of 1): decoding"), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("of 12 cells written"), std::string::npos) << run.terminal;
  // Without this stop, size() - 4 would wrap round on shorter output. The four bytes are carriage
  // return, escape, "[" and "K", which return to the line's start and erase it.
  ASSERT_GE(run.terminal.size(), 4u);
  EXPECT_EQ(run.terminal.substr(run.terminal.size() - 4), "\r\033[K");
}

TEST(Progress, AReportOnATerminalStartsOnACleanLine) {
  TempDir dir;
  make_work_folders(dir.path());
  write_rgb_png_file(dir / "input" / "blank.png", flat_image(1200, 900, 250, 250, 250));
  const TerminalRun run = run_on_terminal(dir.path());
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.terminal.find("\r\033[Ktmacut: the run stopped at \"input/blank.png\""),
            std::string::npos)
      << run.terminal;
}

TEST(Progress, WithoutATerminalStandardErrorStaysEmpty) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "s.png", small_slide(4, 3));
  const ToolRun run = run_tool(dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tmacut::testing
