#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tmacut {

// The lines of a text, without their line breaks; a final line break ends
// the last line rather than starting an empty one.
std::vector<std::string> text_lines(std::string_view text);

}  // namespace tmacut
