/*
 * Prints progress lines to standard output and words operating system errors for people. A line
 * that cannot be written in full becomes an input_output failure thrown by failure_stop, while a
 * folder's errno value is only turned into text for the caller to print.
 */
#include "common/console.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/failure.hpp"
#include "common/path_text.hpp"

namespace tmacut {

void print_line(const std::string& line) {
  // Cleared first, so that an error left by an earlier call is not reported here; a failure that
  // sets no errno is reported as EIO.
  errno = 0;
  const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  if (!written) {
    const int error = errno != 0 ? errno : EIO;
    failure_stop(FailureKind::input_output,
                 "printing to standard output failed: " + os_error_text(error));
  }
}

std::string error_kind(int error_code) {
  switch (error_code) {
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOENT:
      return "not found";
    case ENOTDIR:
      return "not a directory";
    case ELOOP:
      return "too many links";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    case ENOMEM:
      return "out of memory";
    case EIO:
      return "input/output error";
    default:
      return "other";
  }
}

std::string listing_error_line(const std::string& folder, int error_code) {
  return "cannot read folder " + quoted_notation(folder) + ": os error " +
         std::to_string(error_code) + ", " + error_kind(error_code) + ": " +
         std::strerror(error_code);
}

}  // namespace tmacut
