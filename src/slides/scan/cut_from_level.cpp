/*
 * Maps squares from the pixels of one level to those of another and copies the samples under them
 * out of a libvips image. read_level_square() does the copying for any depth and number of bands;
 * cells_from_level() wraps it, after scaled_square(), as the pixel source of a PNG writer.
 */
#include "slides/scan/cut_from_level.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "slides/compose_cell_image.hpp"

namespace tmacut {

namespace {

int64_t scaled(int64_t pixels, double factor) {
  return std::llround(static_cast<double>(pixels) * factor);
}

}  // namespace

// Corner and side are rounded separately, halves away from zero: with factor 2.5, left 101 becomes
// 253 and side 51 becomes 128. A side of 1 at factor 0.25 rounds to 0 and is raised to 1.
CellSquare scaled_square(const CellSquare& square, double factor) {
  const auto side = static_cast<uint32_t>(std::max<int64_t>(scaled(square.side, factor), 1));
  return CellSquare{scaled(square.left, factor), scaled(square.top, factor), side};
}

void read_level_square(VipsImage* level, const CellSquare& square, uint8_t fill, uint8_t* out) {
  const size_t pixel_bytes = VIPS_IMAGE_SIZEOF_PEL(level);
  const size_t row_bytes = pixel_bytes * square.side;
  const SquareInside inside =
      square_inside(square, static_cast<uint32_t>(vips_image_get_width(level)),
                    static_cast<uint32_t>(vips_image_get_height(level)));
  // A square wholly inside the level is overwritten in full below, so the fill is skipped for it.
  if (inside.empty() || inside.first_x > 0 || inside.end_x < square.side || inside.first_y > 0 ||
      inside.end_y < square.side)
    std::memset(out, fill, row_bytes * square.side);
  if (inside.empty()) return;
  VipsRegion* region = vips_region_new(level);
  const std::unique_ptr<VipsRegion, DropVipsReference> region_owner(region);
  // `inside` counts from the square's own corner. With left -10 and side 100, first_x is 10, x0 is
  // 0 and 90 pixels are copied per row.
  const int64_t x0 = square.left + inside.first_x;
  VipsRect area{static_cast<int>(x0), static_cast<int>(square.top + inside.first_y),
                static_cast<int>(inside.end_x - inside.first_x),
                static_cast<int>(inside.end_y - inside.first_y)};
  if (vips_region_prepare(region, &area) != 0) vips_failure("the scan's level cannot be read");
  const size_t copy_bytes = pixel_bytes * static_cast<size_t>(inside.end_x - inside.first_x);
  // Copied row by row because a region's rows need not lie end to end in memory as those of `out`
  // do.
  for (int64_t dy = inside.first_y; dy < inside.end_y; ++dy) {
    std::memcpy(out + static_cast<size_t>(dy) * row_bytes +
                    pixel_bytes * static_cast<size_t>(inside.first_x),
                VIPS_REGION_ADDR(region, static_cast<int>(x0), static_cast<int>(square.top + dy)),
                copy_bytes);
  }
}

PngCellWriter cells_from_level(VipsImage* level, double factor, uint32_t pixels_per_metre) {
  return PngCellWriter(
      [=](const CellSquare& square, CellImage& cell) {
        const CellSquare scaled = scaled_square(square, factor);
        cell.side = scaled.side;
        cell.pixels.resize(3 * static_cast<size_t>(scaled.side) * scaled.side);
        // Nothing of the level is white, as in the slide's own cells.
        read_level_square(level, scaled, 255, cell.pixels.data());
      },
      factor, pixels_per_metre, pixels_per_metre);
}

}  // namespace tmacut
