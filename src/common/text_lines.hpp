#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tmacut {

// The lines of a text, without their line breaks (LF or CRLF); a final line
// break ends the last line rather than starting an empty one, and a UTF-8
// byte-order mark at the start is dropped.
std::vector<std::string> text_lines(std::string_view text);

// The fields of a line between each `separator` (no quoting): n separators
// give n + 1 fields, empty ones included. They point into `line`.
std::vector<std::string_view> split_fields(std::string_view line, char separator);

// The text without the characters of `blanks` at either end.
std::string trimmed(std::string_view text, std::string_view blanks);

// The text with A to Z made a to z, and nothing else changed.
std::string ascii_lowercase(std::string text);

}  // namespace tmacut
