#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/geometry.hpp"
#include "slides/cell_square.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut {

// A square output image, 8-bit RGB, row-major.
struct CellImage {
  uint32_t side = 0;
  std::vector<uint8_t> pixels;
};

// The part of `square` that lies inside a width x height image, in the
// cell's own columns [first_x, end_x) and rows [first_y, end_y).
struct SquareInside {
  int64_t first_x = 0, end_x = 0, first_y = 0, end_y = 0;
  bool empty() const { return first_x >= end_x || first_y >= end_y; }
};
SquareInside square_inside(const CellSquare& square, uint32_t width, uint32_t height);

// `cell` as the square: white, with the part inside the image copied, row by
// row, from `row_at(y)`, the image's pixels of row y starting at column
// square.left + inside.first_x. One clip-and-copy for every source: the
// decoded image, or a region read from a scan's level.
template <typename RowAt>
void fill_cell(const CellSquare& square, const SquareInside& inside, RowAt row_at,
               CellImage& cell) {
  cell.side = square.side;
  const size_t row_bytes = 3 * static_cast<size_t>(square.side);
  cell.pixels.assign(row_bytes * square.side, 255);
  if (inside.empty()) return;
  const size_t copy_bytes = 3 * static_cast<size_t>(inside.end_x - inside.first_x);
  for (int64_t dy = inside.first_y; dy < inside.end_y; ++dy) {
    std::memcpy(cell.pixels.data() + static_cast<size_t>(dy) * row_bytes +
                    3 * static_cast<size_t>(inside.first_x),
                row_at(square.top + dy), copy_bytes);
  }
}

// The pixels of `square` in the decoded image, white where it leaves the
// image, cut without a second full-resolution copy.
CellImage compose_cell_image(const DecodedImage& decoded, const CellSquare& square);
// The same into `cell`, reusing its buffer.
void compose_cell_image(const DecodedImage& decoded, const CellSquare& square, CellImage& cell);

}  // namespace tmacut
