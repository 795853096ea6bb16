#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tmacut {

// Row letters: A .. Z for rows 0 .. 25, then AA, AB, .. AZ, BA, .. as
// spreadsheet columns are named.
std::string row_letters(uint32_t row);

// The row that row letters name, from 0 ("A" -> 0, "AA" -> 26); none for
// text that is not capital letters or names a row past a million.
std::optional<uint32_t> row_index(std::string_view letters);

// "<row letters>-<column + 1>", such as "C-12".
std::string cell_name(uint32_t row, uint32_t column);

// Whether a name given to a place by a file (a core renamed in QuPath) may
// name its cell: 1 to 64 letters, digits, '.', '_' or '-', not "." or "..",
// so that it stands in a file name, a table and a page as it is.
bool is_plain_cell_name(std::string_view name);

}  // namespace tmacut
