#include "slides/scan/vips_handles.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/path_text.hpp"

namespace tmacut {

namespace {

// libvips, GLib and libtiff (through libvips) warn on standard error, each
// time they meet a thing: a pixel size they cannot store, a damaged tile.
// Each warning is said once, on one line, as the tool's; a few at most.
void say_library_warning(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::string line =
      library_warning_text(domain == nullptr ? "" : domain, message == nullptr ? "" : message);
  const std::lock_guard lock(mutex);
  constexpr size_t kMostWarnings = 3;
  if (line.empty() || said.size() >= kMostWarnings || !said.insert(line).second) return;
  std::fprintf(stderr, "tmacut-map: %s\n", line.c_str());
}

}  // namespace

std::string library_warning_text(std::string_view domain, std::string_view message) {
  std::string line(message);
  for (char& ch : line)
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.empty()) return "";
  // libpng's words for a grey PNG that carries an RGB colour profile (as
  // some exporters write): the profile is ignored, the grey read as it is.
  if (line.find("RGB color space not permitted on grayscale PNG") != std::string::npos)
    return "note: a grey PNG carries an RGB colour profile; the profile is ignored and the grey "
           "read as it is";
  return std::string("warning from ") + (domain == "VIPS" ? "libvips" : "GLib") + ": " +
         quoted_notation(line);
}

void start_vips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    started = vips_init("tmacut-map") == 0;
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                    G_LOG_LEVEL_CRITICAL);
    for (const char* domain : {"VIPS", "GLib", "GLib-GObject"})
      g_log_set_handler(domain, levels, say_library_warning, nullptr);
    // Loaders libvips does not trust with hostile files (ImageMagick's among
    // them) stay unused: scans are TIFF or what OpenSlide reads.
    if (started) vips_block_untrusted_set(TRUE);
    // No operation is kept for reuse: every level is read once, and a loader
    // kept would keep the tiles it decoded (a multiplexed scan's channels are
    // opened afresh for each cell so that their tiles go with them).
    if (started) vips_cache_set_max(0);
  });
  if (!started) vips_failure("libvips cannot be started");
}

std::string vips_last_error() {
  std::string said = vips_error_buffer();
  vips_error_clear();
  // libvips piles its messages up, one a line (libtiff adds one per strip or
  // tile it could not write); the last one is the cause.
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  if (const size_t line = said.rfind('\n'); line != std::string::npos) said.erase(0, line + 1);
  return said;
}

void vips_failure(const std::string& what) {
  std::string said = vips_last_error();
  // The plain-name link means nothing to the reader: it is "the scan".
  for (size_t at = said.find("/tmacut-scan-"); at != std::string::npos;
       at = said.find("/tmacut-scan-")) {
    const size_t open = said.rfind('"', at), close = said.find('"', at);
    if (open == std::string::npos || close == std::string::npos) break;
    const bool escaped = open > 0 && said[open - 1] == '\\';
    said.replace(open - (escaped ? 1 : 0), close - open + 1 + (escaped ? 1 : 0), "the scan");
  }
  // Only an untrusted loader was left to try: no scan loader knew the file.
  if (said.find("operation is blocked") != std::string::npos)
    said = "it is damaged, or not a scan libvips reads (TIFF, OME-TIFF or an OpenSlide format)";
  failure_stop(FailureKind::bad_input, what + (said.empty() ? "" : ": " + quoted_notation(said)));
}

namespace {

namespace fs = std::filesystem;

// The scan's extension in lower case, of letters and digits only: formats are
// told apart by it, and nothing else of the name reaches libvips.
std::string plain_extension(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  std::string plain;
  for (size_t k = 1; k < extension.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(extension[k]);
    if (!std::isalnum(c)) return "";
    plain += static_cast<char>(std::tolower(c));
  }
  return plain;
}

}  // namespace

PlainNameLink::PlainNameLink(const std::string& scan_path) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tmacut-scan-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    failure_stop(FailureKind::input_output, "cannot make a temporary folder in " +
                                                quoted_notation(pattern) + ": " +
                                                os_error_text(errno));
  }
  folder_ = pattern;
  std::error_code error;
  // The scan itself, not a link to it: its tile folder is beside it.
  fs::path target = fs::canonical(scan_path, error);
  if (error) target = fs::absolute(scan_path, error);
  const std::string extension = plain_extension(scan_path);
  link_ = folder_ + "/scan" + (extension.empty() ? "" : "." + extension);
  if (symlink(target.c_str(), link_.c_str()) != 0) {
    const int code = errno;
    rmdir(folder_.c_str());
    failure_stop(FailureKind::input_output,
                 "cannot link to " + quoted_notation(scan_path) + ": " + os_error_text(code));
  }
  fs::path tiles = target;
  tiles.replace_extension();
  if (fs::is_directory(tiles, error)) {
    tiles_ = folder_ + "/scan";
    if (symlink(tiles.c_str(), tiles_.c_str()) != 0) tiles_.clear();
  }
}

PlainNameLink::~PlainNameLink() {
  if (!tiles_.empty()) unlink(tiles_.c_str());
  unlink(link_.c_str());
  rmdir(folder_.c_str());
}

}  // namespace tmacut
