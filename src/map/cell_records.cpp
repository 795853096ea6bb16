/*
 * Lists a found grid's filled cells row by row, with centres and squares scaled from working to
 * full-resolution pixels. Empty cells leave no record, so a record's position in the list is not
 * its grid position.
 */
#include "map/cell_records.hpp"

#include "export/cell_file_name.hpp"
#include "export/compose_cell_image.hpp"

namespace tmacut {

std::vector<CellRecord> cell_records(const GridLayout& grid, const CoreDetection& found) {
  const uint32_t divisor = found.frame.divisor;
  const uint32_t side = cell_side(found.measurement.core_size_limit, divisor);
  std::vector<CellRecord> records;
  for (uint32_t r = 0; r < grid.cells.size(); ++r) {
    for (uint32_t c = 0; c < grid.cells[r].size(); ++c) {
      if (!grid.cells[r][c]) continue;
      const Point centre = *grid.cells[r][c];
      // The same cell_square that found_layout reaches through its geometry, so records and layout
      // give equal squares.
      const CellSquare square = cell_square(centre, divisor, side);
      CellRecord record;
      record.name = cell_name(r, c);
      record.row = row_letters(r);
      // Names count from 1, the table from 0: r = 2, c = 11 is "C-12", column 12.
      record.column = c + 1;
      record.estimated = !grid.detected[r][c].has_value();
      record.centre_x = static_cast<int64_t>(centre.x) * divisor;
      record.centre_y = static_cast<int64_t>(centre.y) * divisor;
      record.left = square.left;
      record.top = square.top;
      record.side = side;
      records.push_back(std::move(record));
    }
  }
  return records;
}

}  // namespace tmacut
