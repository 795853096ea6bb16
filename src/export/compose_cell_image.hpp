#pragma once
#include <cstdint>
#include <vector>

#include "detection/region.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// A square output image, 8-bit RGB, row-major.
struct CellImage {
  uint32_t side = 0;
  std::vector<uint8_t> pixels;
};

// The side-long square of the decoded image centred on the cell's centre
// (working position v scaled by n to the top-left pixel of its block), white
// where it leaves the image. Cell pixel (dx, dy) is decoded pixel
// (x n - side/2 + dx, y n - side/2 + dy). This is what cutting from a copy of
// the image on a white margin of side/2 (left, top) and side - side/2 (right,
// bottom) gives, without the second full-resolution copy.
CellImage compose_cell_image(const DecodedImage& decoded, PixelIndex v, uint32_t width, uint32_t n,
                             uint32_t side);

}  // namespace tmacut
