#include "scan/cut_from_level.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "export/compose_cell_image.hpp"

namespace tmacut {

namespace {

int64_t scaled(int64_t pixels, double factor) {
  return std::llround(static_cast<double>(pixels) * factor);
}

// The pixels of the side-long square at (left, top) of `level` into `cell`.
void read_square(VipsImage* level, int64_t left, int64_t top, uint32_t side, CellImage& cell) {
  cell.side = side;
  cell.pixels.assign(3 * static_cast<size_t>(side) * side, 255);
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(left + side, vips_image_get_width(level));
  const int64_t y1 = std::min<int64_t>(top + side, vips_image_get_height(level));
  if (x1 <= x0 || y1 <= y0) return;
  VipsRegion* region = vips_region_new(level);
  const std::unique_ptr<VipsRegion, DropVipsReference> region_owner(region);
  VipsRect area{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0)};
  if (vips_region_prepare(region, &area) != 0) vips_failure("the scan's level cannot be read");
  const size_t bytes = 3 * static_cast<size_t>(x1 - x0);
  for (int64_t y = y0; y < y1; ++y) {
    std::memcpy(cell.pixels.data() +
                    3 * (static_cast<size_t>(y - top) * side + static_cast<size_t>(x0 - left)),
                VIPS_REGION_ADDR(region, static_cast<int>(x0), static_cast<int>(y)), bytes);
  }
}

}  // namespace

CellSource cells_from_level(VipsImage* level, double factor, uint32_t divisor,
                            uint32_t core_size_limit) {
  const uint32_t found_side = cell_side(core_size_limit, divisor);
  CellSource source;
  source.side = static_cast<uint32_t>(std::max<int64_t>(scaled(found_side, factor), 1));
  source.compose = [=, side = source.side](Point centre, CellImage& cell) {
    const CellSquare square = cell_square(centre, divisor, found_side);
    read_square(level, scaled(square.left, factor), scaled(square.top, factor), side, cell);
  };
  return source;
}

}  // namespace tmacut
