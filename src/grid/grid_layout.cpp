/*
 * Works out a block's turn from its column step, (100, 100) giving 45 degrees, and counts a
 * table's filled cells.
 */
#include "grid/grid_layout.hpp"

#include <cmath>
#include <numbers>

namespace tmacut {

double GridBlock::turn_degrees() const {
  return std::atan2(column_step_y, column_step_x) * 180.0 / std::numbers::pi;
}

size_t filled_cell_count(const CellTable& table) {
  size_t count = 0;
  for (const auto& row : table) {
    for (const Cell& cell : row) count += cell.has_value();
  }
  return count;
}

}  // namespace tmacut
