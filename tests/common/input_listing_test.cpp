/*
 * Checks which names count as PNG files, and what a folder listing returns and in what order. The
 * listing tests build their own temporary folders, so expected paths are put together from the
 * folder's path and a name.
 */
#include "common/input_listing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> paths(const std::vector<InputEntry>& listing) {
  std::vector<std::string> out;
  for (const InputEntry& entry : listing) {
    // EXPECT rather than ASSERT, which returns no value and so cannot stand in a function that
    // returns one.
    EXPECT_FALSE(entry.is_listing_error()) << entry.path;
    out.push_back(entry.path);
  }
  return out;
}

TEST(MatchesPngPattern, IsCaseSensitiveAndLetsTheStarMatchLeadingDots) {
  const std::pair<const char*, bool> cases[] = {
      {"a.png", true},     {".png", true},       {".hidden.png", true},
      {"a.png.png", true}, {"A.PNG", false},     {"a.Png", false},
      {"apng", false},     {"a.png.bak", false}, {"png", false},
  };
  for (const auto& [name, matches] : cases) EXPECT_EQ(matches_png_pattern(name), matches) << name;
}

TEST(ListInputFiles, ListsMatchingEntriesOfAnyKindInByteOrder) {
  TempDir dir;
  const fs::path input = dir / "input";
  fs::create_directory(input);
  // The last name is not valid UTF-8 and is left out of the expected listing, as are a.PNG and
  // notes.txt.
  for (const char* name :
       {"b.png", "a.png", "a.PNG", "B.png", "slide10.png", "slide2.png", "a.png.png", ".png",
        ".hidden.png", "notes.txt", "\xc3\xa4.png", "\xff\xfe.png"}) {
    write_file(input / name, "");
  }
  fs::create_directory(input / "x.png");

  // Bytes decide, not letters or numbers: '.' (0x2E) comes before 'B' (0x42), 'a' (0x61) and 0xC3,
  // and slide10 before slide2 because '1' is less than '2'.
  EXPECT_EQ(
      paths(list_input_files(input.string())),
      (std::vector<std::string>{input.string() + "/.hidden.png", input.string() + "/.png",
                                input.string() + "/B.png", input.string() + "/a.png",
                                input.string() + "/a.png.png", input.string() + "/b.png",
                                input.string() + "/slide10.png", input.string() + "/slide2.png",
                                input.string() + "/x.png", input.string() + "/\xc3\xa4.png"}));
}

TEST(ListInputFiles, MissingOrNonFolderInputGivesAnEmptyListing) {
  TempDir dir;
  write_file(dir / "plain_file", "");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"absent", "plain_file", "dangling"}) {
    EXPECT_TRUE(list_input_files((dir / name).string()).empty()) << name;
  }
  fs::create_directory(dir / "empty");
  EXPECT_TRUE(list_input_files((dir / "empty").string()).empty());
}

TEST(ListInputFiles, FollowsALinkToAFolder) {
  TempDir dir;
  fs::create_directory(dir / "real");
  write_file(dir / "real" / "s.png", "");
  fs::create_directory_symlink(dir / "real", dir / "input");
  // The listed path keeps the link's own name, not its target's.
  EXPECT_EQ(paths(list_input_files((dir / "input").string())),
            std::vector<std::string>{(dir / "input").string() + "/s.png"});
}

}  // namespace
}  // namespace tmacut
