#pragma once
#include <string>
#include <vector>

namespace tmacut {

// One item of the input listing: a path such as "input/slide7.png", or, when
// error_code is non-zero, a folder (path) that could not be read.
struct InputEntry {
  std::string path;
  int error_code = 0;
  bool is_listing_error() const { return error_code != 0; }
};

// True for names the pattern "*.png" matches: case-sensitive, and the star may
// match a leading dot or nothing at all.
bool matches_png_pattern(const std::string& name);

// Lists `folder`/*.png once, sorted by name as unsigned bytes. A missing folder
// (or a link to nothing, or a non-folder) gives an empty listing; a folder that
// cannot be read gives a single error entry. Names that are not valid UTF-8 are
// skipped. Paths are formed as folder + "/" + name.
std::vector<InputEntry> list_input_files(const std::string& folder = "input");

}  // namespace tmacut
