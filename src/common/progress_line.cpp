/*
 * Rewrites one terminal row in place by returning to its start and erasing it, and tracks whether
 * text stands there.
 */
#include "common/progress_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace tmacut {

ProgressLine::ProgressLine() : active_(isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(const std::string& text) {
  if (!active_) return;
  winsize size{};
  // One column stays free against wrapping: 120 columns keep 119 bytes, an unknown width 79.
  const size_t columns =
      ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
  const std::string line = "\r\033[K" + text.substr(0, columns);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::clear() {
  if (!active_ || !shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace tmacut
