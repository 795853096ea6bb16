/*
 * Turns a core's centre in the working image into a full-resolution square and copies that square
 * out of the slide, row by row, onto a white cell.
 */
#include "export/compose_cell_image.hpp"

#include <algorithm>
#include <cstring>

namespace tmacut {

uint32_t cell_side(uint32_t core_size_limit, uint32_t divisor) {
  return core_size_limit * divisor;
}

CellSquare cell_square(Point centre, uint32_t divisor, uint32_t side) {
  // Signed, so a square near the left or top edge can start below zero: centre 3, divisor 8 and
  // side 100 give 24 - 50 = -26.
  const int64_t half = side / 2;
  return CellSquare{static_cast<int64_t>(centre.x) * divisor - half,
                    static_cast<int64_t>(centre.y) * divisor - half, side};
}

CellImage compose_cell_image(const DecodedImage& decoded, const CellSquare& square) {
  CellImage cell;
  compose_cell_image(decoded, square, cell);
  return cell;
}

void compose_cell_image(const DecodedImage& decoded, const CellSquare& square, CellImage& cell) {
  const uint32_t side = square.side;
  cell.side = side;
  const size_t row_bytes = 3 * static_cast<size_t>(side);
  // Everything starts white, so the parts outside the image need no further work.
  cell.pixels.assign(row_bytes * side, 255);

  const int64_t left = square.left;
  const int64_t top = square.top;
  // Columns of the cell that fall inside the image.
  const int64_t first_dx = std::max<int64_t>(0, -left);
  // With left -26, side 100 and width 60, columns 26 to 85 are copied.
  const int64_t end_dx = std::min<int64_t>(side, static_cast<int64_t>(decoded.width) - left);
  if (first_dx >= end_dx) return;
  const size_t copy_bytes = 3 * static_cast<size_t>(end_dx - first_dx);

  for (int64_t dy = 0; dy < side; ++dy) {
    const int64_t y = top + dy;
    if (y < 0 || y >= decoded.height) continue;
    const uint8_t* source =
        decoded.pixels.data() + 3 * (static_cast<size_t>(y) * decoded.width + (left + first_dx));
    std::memcpy(cell.pixels.data() + dy * row_bytes + 3 * first_dx, source, copy_bytes);
  }
}

}  // namespace tmacut
