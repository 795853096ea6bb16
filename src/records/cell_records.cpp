#include "records/cell_records.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "detection/find_cores_by_stain.hpp"
#include "export/cell_file_name.hpp"
#include "export/compose_cell_image.hpp"

namespace tmacut {

namespace {

// The first working position whose block starts at or after `full`.
int64_t first_block_at_or_after(int64_t full, uint32_t divisor) {
  const int64_t d = divisor;
  return full >= 0 ? (full + d - 1) / d : -((-full) / d);
}

}  // namespace

double tissue_share(const WorkingImage& working, uint8_t threshold, int64_t left, int64_t top,
                    uint32_t side) {
  const int64_t x0 = first_block_at_or_after(left, working.divisor);
  const int64_t x1 = first_block_at_or_after(left + side, working.divisor);
  const int64_t y0 = first_block_at_or_after(top, working.divisor);
  const int64_t y1 = first_block_at_or_after(top + side, working.divisor);
  const int64_t total = (x1 - x0) * (y1 - y0);
  if (total <= 0) return 0;
  uint64_t dark = 0;
  for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y1, working.height); ++y) {
    const uint8_t* row = working.luma.data() + static_cast<size_t>(y) * working.width;
    for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x1, working.width); ++x)
      dark += row[x] <= threshold;
  }
  return static_cast<double>(dark) / static_cast<double>(total);
}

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
