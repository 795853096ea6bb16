#include "common/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tmacut {

namespace {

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
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace tmacut
