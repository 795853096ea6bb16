/*
 * Turns detected centres into a full grid in a fixed order, as each step reads the result of the
 * one before, and offers small measures of a finished layout.
 */
#include "grid/lay_out_grid.hpp"

#include <cmath>
#include <numbers>

#include "common/failure.hpp"
#include "grid/estimate_missing_cells.hpp"

namespace tmacut {

GridLayout lay_out_grid(const CoreDetection& found) {
  const uint32_t limit = found.measurement.core_size_limit;
  if (limit == 0 || found.cores.centres.empty()) cannot_process();

  GridLayout layout;
  layout.lines = assign_grid(found.cores.centres, limit, found.frame, found.cores.spacing_ratio);
  layout.detected = build_cell_table(layout.lines.rows, layout.lines.columns);
  // The detected table is kept apart, so a cell filled only here is known as estimated.
  layout.cells = estimate_missing_cells(layout.detected, found.frame);
  return layout;
}

double GridBlock::turn_degrees() const {
  // Steps of (10, 10) give 45 degrees.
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
