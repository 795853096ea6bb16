#pragma once
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// Where a cell is cut from the full-resolution slide: the side-long square
// whose top-left pixel is (left, top). It may reach past any edge.
struct CellSquare {
  int64_t left = 0;
  int64_t top = 0;
  uint32_t side = 0;
};

// The side of every cell of a slide: the core size limit scaled back to full
// resolution.
uint32_t cell_side(uint32_t core_size_limit, uint32_t divisor);

// The square of `side` centred on a working-image centre: the centre is
// scaled by the divisor to the top-left pixel of its block and the square
// starts side/2 before it. This is the square that cutting from a copy of the
// slide on a white margin of side/2 (left, top) and side - side/2 (right,
// bottom) gives.
CellSquare cell_square(Point centre, uint32_t divisor, uint32_t side);

// A square output image, 8-bit RGB, row-major.
struct CellImage {
  uint32_t side = 0;
  std::vector<uint8_t> pixels;
};

// The pixels of `square` in the decoded image, white where it leaves the
// image, cut without a second full-resolution copy.
CellImage compose_cell_image(const DecodedImage& decoded, const CellSquare& square);
// The same into `cell`, reusing its buffer.
void compose_cell_image(const DecodedImage& decoded, const CellSquare& square, CellImage& cell);

}  // namespace tmacut
