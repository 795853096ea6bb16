/*
 * Converts between row numbers and letters, builds cell names from them, and checks names given
 * from outside.
 */
#include "grid/place_name.hpp"

#include <algorithm>

namespace tmacut {

std::string row_letters(uint32_t row) {
  std::string letters;
  uint64_t number = static_cast<uint64_t>(row) + 1;  // bijective base 26
  while (number > 0) {
    // Shifts the digits 1 to 26 onto 0 to 25: row 26 starts as 27, gives 'A', leaves 1, and gives
    // 'A' again.
    --number;
    letters.push_back(static_cast<char>('A' + number % 26));
    number /= 26;
  }
  std::reverse(letters.begin(), letters.end());
  return letters;
}

std::optional<uint32_t> row_index(std::string_view letters) {
  uint32_t value = 0;
  for (const char c : letters) {
    // Checked before multiplying, so the value stays below 26,000,027 and cannot overflow.
    if (c < 'A' || c > 'Z' || value > 1000000) return std::nullopt;
    value = value * 26 + static_cast<uint32_t>(c - 'A' + 1);
  }
  // Only empty text leaves 0 here.
  if (value == 0) return std::nullopt;
  return value - 1;
}

std::string cell_name(uint32_t row, uint32_t column) {
  return row_letters(row) + "-" + std::to_string(static_cast<uint64_t>(column) + 1);
}

bool is_plain_cell_name(std::string_view name) {
  return !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
         });
}

}  // namespace tmacut
