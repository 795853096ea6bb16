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

OpenedFile open_without_waiting(const std::string& path) {
  OpenedFile opened;
  opened.fd = FileDescriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.fd.is_open()) {
    opened.error = errno;
    return opened;
  }
  struct stat info {};
  if (fstat(opened.fd.get(), &info) != 0) {
    opened.error = errno;
    opened.fd = FileDescriptor();
    return opened;
  }
  if ((opened.special = special_file_kind(info.st_mode)) != nullptr) {
    opened.fd = FileDescriptor();
    return opened;
  }
  fcntl(opened.fd.get(), F_SETFL, fcntl(opened.fd.get(), F_GETFL) & ~O_NONBLOCK);
  return opened;
}

}  // namespace tmacut
