#pragma once
#include <cstdint>

#include "slides/cell_writer.hpp"
#include "slides/scan/vips_handles.hpp"

namespace tmacut {

// Cells cut from a finer level of the scan than the one detection read: each
// cell's square, in the pixels of the level detection read, scaled by
// `factor` (the detection level's downsample over this level's) and rounded
// to this level's pixels, its side scaled the same way. Only
// the regions needed are read, white where a square reaches past the level.
// `level` is 8-bit RGB (as_rgb8) and must outlive the writer. The cells carry
// `pixels_per_metre` across and down (0: none).
PngCellWriter cells_from_level(VipsImage* level, double factor, uint32_t pixels_per_metre = 0);

// A square of the detection level's pixels in a level `factor` times finer,
// rounded to its pixels; at least one pixel a side.
CellSquare scaled_square(const CellSquare& square, double factor);

// The samples of `square` of `level` into `out`: side x side pixels of the
// level's own bands and depth, row by row; every byte `fill` where the
// square leaves the level. Only the region inside the level is read.
void read_level_square(VipsImage* level, const CellSquare& square, uint8_t fill, uint8_t* out);

}  // namespace tmacut
