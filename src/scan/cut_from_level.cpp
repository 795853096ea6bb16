/*
 * Cuts cells out of a libvips level whose pixels are `factor` times as fine as those the squares
 * are given in. The composing callback scales a square, clips it to the level, prepares a region
 * of just the clipped part and copies its rows into a white cell.
 */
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

// The pixels of `square` of `level` into `cell`: only the region inside the
// level is read.
void read_square(VipsImage* level, const CellSquare& square, CellImage& cell) {
  const SquareInside inside =
      square_inside(square, static_cast<uint32_t>(vips_image_get_width(level)),
                    static_cast<uint32_t>(vips_image_get_height(level)));
  if (inside.empty()) {
    // Nothing of the level: a white cell.
    cell.side = square.side;
    cell.pixels.assign(3 * static_cast<size_t>(square.side) * square.side, 255);
    return;
  }
  // A libvips region belongs to the thread that made it, so each call makes its own.
  VipsRegion* region = vips_region_new(level);
  const std::unique_ptr<VipsRegion, DropVipsReference> region_owner(region);
  const int64_t x0 = square.left + inside.first_x;
  VipsRect area{static_cast<int>(x0), static_cast<int>(square.top + inside.first_y),
                static_cast<int>(inside.end_x - inside.first_x),
                static_cast<int>(inside.end_y - inside.first_y)};
  if (vips_region_prepare(region, &area) != 0) vips_failure("the scan's level cannot be read");
  fill_cell(
      square, inside,
      [&](int64_t y) {
        return static_cast<const uint8_t*>(
            VIPS_REGION_ADDR(region, static_cast<int>(x0), static_cast<int>(y)));
      },
      cell);
}

}  // namespace

CellSource cells_from_level(VipsImage* level, double factor) {
  CellSource source;
  source.factor = factor;
  // Captured by value because the parameters are gone when this is called; `level` is a bare
  // pointer, so the image must outlive the source.
  source.compose = [=](const CellSquare& square, CellImage& cell) {
    // A side of 1 at factor 0.25 rounds to 0, so it is raised to 1.
    const auto side = static_cast<uint32_t>(std::max<int64_t>(scaled(square.side, factor), 1));
    read_square(level, CellSquare{scaled(square.left, factor), scaled(square.top, factor), side},
                cell);
  };
  return source;
}

}  // namespace tmacut
