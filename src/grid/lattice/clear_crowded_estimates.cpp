/*
 * Gathers the detected centres, then empties each estimated cell, in a copy of the layout, at the
 * first centre found too near.
 */
#include "grid/lattice/clear_crowded_estimates.hpp"

namespace tmacut {

GridLayout clear_crowded_estimates(const GridLayout& layout, float least_distance) {
  std::vector<Point> detected;
  for (const auto& row : layout.detected) {
    for (const Cell& cell : row)
      if (cell) detected.push_back(*cell);
  }
  const float limit = least_distance * least_distance;
  GridLayout cleared = layout;
  for (size_t r = 0; r < cleared.cells.size(); ++r) {
    for (size_t c = 0; c < cleared.cells[r].size(); ++c) {
      Cell& cell = cleared.cells[r][c];
      // Detected cells are skipped, or their zero distance to themselves would clear them; both
      // tables must have the same shape.
      if (!cell || layout.detected[r][c]) continue;
      for (const Point centre : detected) {
        const float dx = static_cast<float>(centre.x) - static_cast<float>(cell->x);
        const float dy = static_cast<float>(centre.y) - static_cast<float>(cell->y);
        // For a least distance of 50, an offset of (30, 40) gives exactly 2500 and the estimate
        // stays.
        if (dx * dx + dy * dy < limit) {
          cell.reset();
          break;
        }
      }
    }
  }
  return cleared;
}

}  // namespace tmacut
