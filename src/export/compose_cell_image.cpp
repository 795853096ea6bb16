#include "export/compose_cell_image.hpp"

#include <algorithm>
#include <cstring>

namespace tmacut {

CellImage compose_cell_image(const DecodedImage& decoded, PixelIndex v, uint32_t width, uint32_t n,
                             uint32_t side) {
  CellImage cell;
  cell.side = side;
  const size_t row_bytes = 3 * static_cast<size_t>(side);
  cell.pixels.assign(row_bytes * side, 255);

  const int64_t half = side / 2;
  const int64_t left = static_cast<int64_t>(v % width) * n - half;  // image x of cell column 0
  const int64_t top = static_cast<int64_t>(v / width) * n - half;   // image y of cell row 0
  // Columns of the cell that fall inside the image.
  const int64_t first_dx = std::max<int64_t>(0, -left);
  const int64_t end_dx = std::min<int64_t>(side, static_cast<int64_t>(decoded.width) - left);
  if (first_dx >= end_dx) return cell;
  const size_t copy_bytes = 3 * static_cast<size_t>(end_dx - first_dx);

  for (int64_t dy = 0; dy < side; ++dy) {
    const int64_t y = top + dy;
    if (y < 0 || y >= decoded.height) continue;
    const uint8_t* source =
        decoded.pixels.data() + 3 * (static_cast<size_t>(y) * decoded.width + (left + first_dx));
    std::memcpy(cell.pixels.data() + dy * row_bytes + 3 * first_dx, source, copy_bytes);
  }
  return cell;
}

}  // namespace tmacut
