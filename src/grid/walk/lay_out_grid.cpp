/*
 * Turns detected cores into a grid by chaining assignment, table building and estimation, each
 * step reading the previous one's result.
 */
#include "grid/walk/lay_out_grid.hpp"

#include "common/failure.hpp"
#include "grid/walk/assign_grid.hpp"
#include "grid/walk/estimate_missing_cells.hpp"

namespace tmacut {

GridLayout lay_out_grid(const CoreDetection& found) {
  const uint32_t limit = found.core_size_limit;
  if (limit == 0 || found.cores.centres.empty()) cannot_process();

  GridLayout layout;
  layout.lines = assign_grid(found.cores.centres, limit, found.frame, found.cores.spacing_ratio);
  // Kept beside the estimated table, so the result holds both.
  layout.detected = build_cell_table(layout.lines.rows, layout.lines.columns);
  layout.cells = estimate_missing_cells(layout.detected, found.frame);
  return layout;
}

}  // namespace tmacut
