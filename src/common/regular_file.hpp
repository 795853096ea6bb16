#pragma once
#include <string>

#include "common/file_descriptor.hpp"

namespace tmacut {

// A file opened for reading without waiting on the open itself (a named
// pipe would wait for a writer forever), and blocking again once open.
struct OpenedFile {
  FileDescriptor fd;              // open unless `error` or `special` says otherwise
  int error = 0;                  // errno of the open or the stat, 0 when both worked
  const char* special = nullptr;  // "a named pipe", "a socket", "a character device" or
                                  // "a block device": not read, `fd` closed
};
OpenedFile open_without_waiting(const std::string& path);

}  // namespace tmacut
