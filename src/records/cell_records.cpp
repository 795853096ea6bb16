#include "records/cell_records.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "detection/find_cores_by_stain.hpp"
#include "detection/tissue_share.hpp"
#include "export/cell_file_name.hpp"
#include "export/compose_cell_image.hpp"

namespace tmacut {

std::string CellRecord::name() const {
  return given_name.empty() ? cell_name(row, column) : given_name;
}

const char* estimated_kind(const CellRecord& cell) {
  return cell.tissue >= kFaintCoreTissue ? "faint core" : "empty";
}

std::string cell_status_text(const CellRecord& cell) {
  return cell.estimated ? estimated_kind(cell) : "detected";
}

std::vector<CellRecord> cell_records(const GridLayout& grid, const CoreDetection& found,
                                     const WorkingImage& working, const StainImage* stain) {
  const uint32_t divisor = found.frame.divisor;
  const CellGeometry geometry{divisor, found.measurement.core_size_limit};
  const uint32_t side = geometry.side();
  // Cells found by stain are measured by stain, inside the core's circle, so
  // the tissue of neighbouring cores does not count.
  if (found.by_stain && stain == nullptr)
    failure_stop(FailureKind::internal, "cells found by stain are measured without the stain");
  std::vector<CellRecord> records;
  for (uint32_t r = 0; r < grid.cells.size(); ++r) {
    for (uint32_t c = 0; c < grid.cells[r].size(); ++c) {
      if (!grid.cells[r][c]) continue;
      const Point centre = *grid.cells[r][c];
      const CellSquare square = geometry.square(centre);
      CellRecord record;
      record.row = r;
      record.column = c;
      record.estimated = !grid.detected[r][c].has_value();
      record.centre_x = static_cast<int64_t>(centre.x) * divisor;
      record.centre_y = static_cast<int64_t>(centre.y) * divisor;
      record.left = square.left;
      record.top = square.top;
      record.side = side;
      record.tissue =
          found.by_stain
              ? stained_share(*stain, found.by_stain->threshold, static_cast<float>(centre.x),
                              static_cast<float>(centre.y), found.by_stain->core_radius)
              : tissue_share(working, found.threshold, record.left, record.top, side);
      records.push_back(std::move(record));
    }
  }
  return records;
}

}  // namespace tmacut
