/*
 * Finds the PNG files directly inside one folder and returns their paths in a repeatable order.
 * Names are filtered while the folder is read, then sorted, and only then joined to the folder's
 * path.
 */
#include "common/input_listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/path_text.hpp"

namespace tmacut {

bool matches_png_pattern(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}

std::vector<InputEntry> list_input_files(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};

  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return {InputEntry{folder, errno != 0 ? errno : EIO}};

  std::vector<std::string> names;
  for (;;) {
    // A null from readdir means either the end or an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      // Names already gathered are dropped: the caller gets the error alone, not a partial list.
      if (errno != 0) return {InputEntry{folder, errno}};
      break;
    }
    std::string name = entry->d_name;
    if (matches_png_pattern(name) && is_valid_utf8(name)) names.push_back(std::move(name));
  }
  // std::string compares through char_traits<char>, which orders bytes as unsigned.
  std::sort(names.begin(), names.end());

  std::vector<InputEntry> listing;
  listing.reserve(names.size());
  for (const std::string& name : names) listing.push_back(InputEntry{folder + "/" + name, 0});
  return listing;
}

}  // namespace tmacut
