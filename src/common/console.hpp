#pragma once
#include <string>

namespace tmacut {

// Writes `line` and a line feed to standard output and flushes, so progress is
// visible while a long file is processed. A failed write (a closed pipe
// included) ends the run through failure_stop.
void print_line(const std::string& line);

// The line printed for a folder that cannot be read: its quoted path and the
// operating system's error (code, kind and message).
std::string listing_error_line(const std::string& folder, int error_code);

// A short name for the kind of an errno value ("permission denied", "not found", ...).
std::string error_kind(int error_code);

}  // namespace tmacut
