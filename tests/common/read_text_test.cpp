/*
 * Builds a directory holding a normal file, an empty one, a pipe, a folder and an oversized file,
 * then checks the text or the error that read_text gives for them and for a missing name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/regular_file.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

namespace fs = std::filesystem;

// An empty file is read as empty text; what cannot be read says why.
TEST(ReadText, TellsAnEmptyFileFromOneThatCannotBeRead) {
  const testing::TempDir dir;
  testing::write_file(dir.path() / "text", "a\tb\n");
  testing::write_file(dir.path() / "empty", "");
  // Nothing opens the write end, so an ordinary blocking open for reading would hang the test
  // here.
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");
  testing::write_file(dir.path() / "large", "");
  fs::resize_file(dir.path() / "large", kMaxReadBytes + 1);  // sparse: quick to make
  struct Case {
    const char* name;
    std::string text, error;
  };
  const Case cases[] = {
      {"text", "a\tb\n", ""},
      {"empty", "", ""},
      {"missing", "", "it cannot be opened: No such file or directory"},
      {"pipe", "", "it is a named pipe, not a regular file"},
      {"folder", "", "it cannot be read: Is a directory"},
      {"large", "", "it is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    const Expected<std::string> read = read_text(dir.path() / c.name);
    // An empty error marks a row that must succeed. This check separates "empty" from the
    // failures, whose expected text is also "".
    EXPECT_EQ(read.has_value(), c.error.empty()) << c.name;
    EXPECT_EQ(read.value_or(""), c.text) << c.name;
    // Only the start of the message is compared, so it may continue after the expected words.
    EXPECT_EQ(read.error().substr(0, c.error.size()), c.error) << c.name;
  }
}

}  // namespace
}  // namespace tmacut
