#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tmacut {

// Numbers read one strict way, whatever the locale (std::from_chars): the
// whole text is the number, with no sign, space or base prefix that it does
// not allow.

// Digits only, at most `most`; nothing for anything else.
std::optional<uint64_t> whole_number(std::string_view text, uint64_t most);

// A decimal: an optional minus, digits, an optional point and digits, an
// optional exponent; nothing for anything else, infinity and NaN included.
std::optional<double> decimal_number(std::string_view text);

}  // namespace tmacut
