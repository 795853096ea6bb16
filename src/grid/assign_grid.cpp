/*
 * Builds a Grid from one set of centres in two passes, each grouping them into lines and then
 * ordering those lines; both calls of a pass must carry the same flag, false for rows, true for
 * columns.
 */
#include "grid/assign_grid.hpp"

#include "grid/find_element_for_each_row.hpp"
#include "grid/ordered_struct.hpp"

namespace tmacut {

Grid assign_grid(const std::vector<PixelIndex>& centres, uint32_t core_size_limit, uint32_t width,
                 uint32_t height, float spacing_ratio) {
  Grid grid;
  grid.rows = ordered_struct(
      find_element_for_each_row(centres, core_size_limit, width, height, spacing_ratio, false),
      width, false);
  grid.columns = ordered_struct(
      find_element_for_each_row(centres, core_size_limit, width, height, spacing_ratio, true),
      width, true);
  return grid;
}

}  // namespace tmacut
