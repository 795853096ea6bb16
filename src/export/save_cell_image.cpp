#include "export/save_cell_image.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/failure.hpp"
#include "common/path_text.hpp"
#include "export/write_png.hpp"

namespace tmacut {

namespace {

std::string temporary_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name_start) + "." + path.substr(name_start) + ".tmp";
}

// Removes the temporary file unless it was renamed into place.
struct TemporaryFile {
  std::string path;
  bool kept = false;
  ~TemporaryFile() {
    if (!kept) unlink(path.c_str());
  }
};

// zlib level 3 encodes a typical cell about 2.7 times faster than the default
// level 6 for files about 7 % larger; the pixels are the same either way.
constexpr int kCompressionLevel = 3;

[[noreturn]] void write_failure(const std::string& path, const std::string& reason) {
  failure_stop("cannot write the cell image " + quoted_notation(path) + ": " + reason);
}

}  // namespace

void save_cell_image(const std::string& path, const CellImage& image) {
  TemporaryFile temporary{temporary_path(path)};
  FILE* file = std::fopen(temporary.path.c_str(), "wb");
  if (file == nullptr) write_failure(path, os_error_text(errno));

  errno = 0;
  std::string error = write_rgb_png(file, image.pixels.data(), image.side, image.side, kCompressionLevel);
  if (!error.empty() && std::ferror(file)) error += " (" + os_error_text(errno) + ")";
  // The data must be on disk before the rename makes it the cell's image.
  if (error.empty() && std::fflush(file) != 0) error = os_error_text(errno);
  if (error.empty() && fsync(fileno(file)) != 0) error = os_error_text(errno);
  if (std::fclose(file) != 0 && error.empty()) error = os_error_text(errno);
  if (!error.empty()) write_failure(path, error);

  if (std::rename(temporary.path.c_str(), path.c_str()) != 0) write_failure(path, os_error_text(errno));
  temporary.kept = true;
}

}  // namespace tmacut
