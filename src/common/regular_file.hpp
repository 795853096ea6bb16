#pragma once
#include <string>

#include "common/expected.hpp"
#include "common/file_descriptor.hpp"

namespace tmacut {

// Why a file was not opened for reading: the errno of the open or the stat,
// or the kind of special file it is ("a named pipe", "a socket", "a
// character device" or "a block device"), which is not read.
struct OpenFailure {
  int error = 0;                  // 0 for a special file
  const char* special = nullptr;  // null unless a special file
};

// A file opened for reading without waiting on the open itself (a named
// pipe would wait for a writer forever), and blocking again once open.
Expected<FileDescriptor, OpenFailure> open_without_waiting(const std::string& path);

// Maps, tables and grids a run reads back are small; a larger file is no
// such file.
inline constexpr size_t kMaxReadBytes = size_t{64} << 20;

// The file's text (empty for an empty file), or why there is none: it
// cannot be opened or read, is not a regular file (a named pipe is never
// waited on) or is larger than kMaxReadBytes.
Expected<std::string> read_text(const std::string& path);

}  // namespace tmacut
