#pragma once
#include <cstdint>
#include <string>

namespace tmacut {

// Row letters: A .. Z for rows 0 .. 25, then AA, AB, .. AZ, BA, .. as
// spreadsheet columns are named.
std::string row_letters(uint32_t row);

// "./output/<stem>_<row letters>-<column + 1>.png"
std::string cell_image_path(const std::string& stem, uint32_t row, uint32_t column);

}  // namespace tmacut
