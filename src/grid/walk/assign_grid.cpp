/*
 * Runs the window sweep and then the ordering once per axis; neither pass sees the other's lines.
 */
#include "grid/walk/assign_grid.hpp"

#include "grid/walk/find_element_for_each_row.hpp"
#include "grid/walk/ordered_struct.hpp"

namespace tmacut {

Grid assign_grid(const std::vector<Point>& centres, uint32_t core_size_limit, const Frame& frame,
                 float spacing_ratio) {
  Grid grid;
  for (const Axis axis : {Axis::rows, Axis::columns}) {
    // Bound by reference, so the assignment below fills the returned grid.
    std::vector<GridLine>& lines = axis == Axis::rows ? grid.rows : grid.columns;
    lines = ordered_struct(
        find_element_for_each_row(centres, core_size_limit, frame, spacing_ratio, axis), axis);
  }
  return grid;
}

}  // namespace tmacut
