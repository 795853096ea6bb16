// The batch driver seen from outside: listing, path lines, a closed pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "run_tool.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

namespace fs = std::filesystem;

TEST(Listing, NothingToListPrintsNothingAndSucceeds) {
  TempDir no_input;
  TempDir empty;
  fs::create_directory(empty / "input");
  TempDir unmatched;
  fs::create_directory(unmatched / "input");
  // The extension is matched by case, so A.PNG is not listed. Both files are empty and could not
  // be decoded if the tool took them up.
  write_file(unmatched / "input" / "A.PNG", "");
  write_file(unmatched / "input" / "notes.txt", "");
  // TempDir cannot be copied, so the loop goes over pointers, which also tell below which folder
  // is at hand.
  for (const TempDir* dir : {&no_input, &empty, &unmatched}) {
    const ToolRun run = run_tool(dir->path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // Only a missing input folder gets a word, on standard error.
    EXPECT_EQ(run.err,
              dir == &no_input
                  ? "tmacut: there is no folder \"input\" here, so there is nothing to cut\n"
                  : "");
  }
}

TEST(Listing, AnUnreadableInputFolderGivesOneLineAndSucceeds) {
  TempDir dir;
  fs::create_directory(dir / "input");
  write_file(dir / "input" / "a.png", "");
  // Takes away even the owner's access; the TempDir destructor gives it back before removing the
  // tree.
  fs::permissions(dir / "input", fs::perms::none);
  ToolRun run;
  if (geteuid() == 0) {
    // Root reads every folder: run the tool as nobody instead.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "setpriv is missing";
    // A copy of the binary in the test's own folder: the build folder may not
    // be reachable for nobody.
    fs::copy_file(TMACUT_BINARY, dir / "tmacut");
    // The shell opens the output file before setpriv gives up root, so nobody needs no right to
    // write there. Both streams go into it, so a word on standard error would show up in run.out
    // too.
    const std::string command = "cd '" + dir.path().string() +
                                "' && setpriv --reuid=65534 --regid=65534 --clear-groups ./tmacut"
                                " > ../tmacut-listing-out 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, from which the exit code has to be taken.
    run.status = WEXITSTATUS(status);
    run.out = read_file(dir.path().parent_path() / "tmacut-listing-out");
    // The file lies beside the test's folder, not in it, so TempDir would not remove it.
    fs::remove(dir.path().parent_path() / "tmacut-listing-out");
  } else {
    run = run_tool(dir.path());
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "cannot read folder \"input\": os error 13, permission denied: Permission denied\n");
}

TEST(Listing, AClosedStandardOutputEndsTheRunAsAFailure) {
  TempDir dir;
  make_work_folders(dir.path());
  write_file(dir / "input" / "a.png", "not a png");
  // The text in a.png would end the run with 101 as well, so the message is what shows that
  // printing failed first. An exit status with that message also means that SIGPIPE did not kill
  // the tool.
  const ToolRun run = run_tool(dir.path(), {.closed_stdout = true});
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.err.find("printing to standard output failed: Broken pipe"), std::string::npos)
      << run.err;
}

TEST(CommandLine, HelpVersionAndAnyOtherArgumentRefusedBeforeARun) {
  TempDir dir;
  make_work_folders(dir.path());
  // A run would print this file's path and end with 101, so the statuses and outputs below show
  // that none was started.
  write_file(dir / "input" / "a.png", "not a png");
  const ToolRun help = run_tool(dir.path(), {.arguments = {"--help"}});
  EXPECT_EQ(help.status, 0);
  // Position 0 means the output begins with this text.
  EXPECT_EQ(help.out.find("usage: tmacut\n"), 0u);
  const ToolRun version = run_tool(dir.path(), {.arguments = {"--version"}});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.find("tmacut "), 0u);
  // An unknown option, --help with a second argument, and a path are all refused, the message
  // quoting the first argument. So --help counts only when it stands alone.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-o", "out"}, {"--help", "extra"}, {"input/a.png"}}) {
    const ToolRun refused = run_tool(dir.path(), {.arguments = arguments});
    EXPECT_EQ(refused.status, 2) << arguments[0];
    EXPECT_EQ(refused.out, "") << arguments[0];  // nothing listed or read
    EXPECT_NE(
        refused.err.find("it takes no arguments, not \"" + arguments[0] + "\"\nusage: tmacut"),
        std::string::npos)
        << refused.err;
  }
}

TEST(Listing, ASubFolderNamedLikeAnImageIsListedAndStopsTheRun) {
  TempDir dir;
  make_work_folders(dir.path());
  // Entries are picked by name and not by type, so the folder is listed like a slide and fails
  // only when it is decoded.
  fs::create_directory(dir / "input" / "x.png");
  const ToolRun run = run_tool(dir.path());
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "\"input/x.png\"\n");
  EXPECT_NE(run.err.find("cannot decode \"input/x.png\" as a PNG image"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace tmacut::testing
