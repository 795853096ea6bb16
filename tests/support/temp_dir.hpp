#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tmacut::testing {

// A fresh folder under the system's temporary folder, removed with its content
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `content` to a file.
void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

// Sorted names of the files in a folder (hidden ones included).
std::vector<std::string> file_names(const std::filesystem::path& folder);

}  // namespace tmacut::testing
