/*
 * Opens a path with O_NONBLOCK so that a named pipe cannot hold the caller up, checks the open
 * descriptor with fstat, then hands it on in blocking mode. read_text builds on that and gathers
 * the bytes in blocks, turning either kind of OpenFailure into a sentence for the user.
 */
#include "common/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/failure.hpp"

namespace tmacut {

namespace {

// Null for a directory as well as for a regular file; a directory is turned away later, when read
// fails on it.
const char* special_file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return nullptr;
}

}  // namespace

Expected<FileDescriptor, OpenFailure> open_without_waiting(const std::string& path) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) return unexpected(OpenFailure{errno, nullptr});
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return unexpected(OpenFailure{errno, nullptr});
  if (const char* special = special_file_kind(info.st_mode); special != nullptr)
    return unexpected(OpenFailure{0, special});
  // Clears just the one flag, so that later reads wait for data instead of failing with EAGAIN.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Expected<std::string> read_text(const std::string& path) {
  // Opened without waiting (a named pipe would wait for a writer forever),
  // and read only when it is a regular file.
  const Expected<FileDescriptor, OpenFailure> opened = open_without_waiting(path);
  if (!opened && opened.error().special != nullptr)
    return unexpected(std::string("it is ") + opened.error().special + ", not a regular file");
  if (!opened) return unexpected("it cannot be opened: " + os_error_text(opened.error().error));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(opened->get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return unexpected("it cannot be read: " + os_error_text(errno));
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    // Counts bytes actually read, so a file that grows meanwhile is bounded too; exactly 64 MiB
    // still passes.
    if (text.size() > kMaxReadBytes) return unexpected("it is larger than 64 MiB");
  }
  return text;
}

}  // namespace tmacut
