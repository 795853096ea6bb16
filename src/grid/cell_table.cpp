/*
 * Crosses row lines with column lines by exact point equality: a centre found in both row r and
 * column c fills cell (r, c); cells no centre reaches stay empty.
 */
#include "grid/cell_table.hpp"

#include <algorithm>

namespace tmacut {

CellTable build_cell_table(const std::vector<GridLine>& rows,
                           const std::vector<GridLine>& columns) {
  CellTable table(rows.size(), std::vector<Cell>(columns.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const Point value : rows[r]) {
      for (size_t c = 0; c < columns.size(); ++c) {
        if (std::find(columns[c].begin(), columns[c].end(), value) != columns[c].end()) {
          table[r][c] = value;
          break;
        }
      }
    }
  }
  return table;
}

}  // namespace tmacut
