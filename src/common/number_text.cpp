/*
 * Parses whole numbers and decimals with std::from_chars and accepts a result only when parsing
 * consumed the text to its last character.
 */
#include "common/number_text.hpp"

#include <charconv>
#include <cmath>

namespace tmacut {

std::optional<uint64_t> whole_number(std::string_view text, uint64_t most) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With `most` at 100, "12x" fails because `end` stops at the x, and "101" fails the limit.
  if (error != std::errc() || end != text.data() + text.size() || value > most) return std::nullopt;
  return value;
}

std::optional<double> decimal_number(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars takes "inf" and "nan" without an error, so finiteness is tested separately.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace tmacut
