#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tmacut {

// Text in double quotes; quotes and backslashes are escaped, control characters
// are written as escape sequences, every other character (non-ASCII included)
// appears as it is. The text must be valid UTF-8.
std::string quoted_notation(std::string_view text);

// The file name of `path` without its final extension. A name whose only dot is
// its first character is its own stem (".png" -> ".png", "a.b.png" -> "a.b").
// No stem for a path without a file name.
std::optional<std::string> file_stem(std::string_view path);

bool is_valid_utf8(std::string_view text);

}  // namespace tmacut
