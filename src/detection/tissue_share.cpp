/*
 * Counts the working pixels at or below the threshold inside a full-resolution square and divides
 * by the number of block starts the square covers.
 */
#include "detection/tissue_share.hpp"

#include <algorithm>

namespace tmacut {

namespace {

// The first working position whose block starts at or after `full`.
int64_t first_block_at_or_after(int64_t full, uint32_t divisor) {
  const int64_t d = divisor;
  // Rounds up for either sign: division truncates towards zero, which is already upwards for
  // negatives. With divisor 4, 5 gives 2 and -5 gives -1.
  return full >= 0 ? (full + d - 1) / d : -((-full) / d);
}

}  // namespace

double tissue_share(const WorkingImage& working, uint8_t threshold, int64_t left, int64_t top,
                    uint32_t side) {
  const int64_t x0 = first_block_at_or_after(left, working.divisor);
  // An exclusive end: a block starting exactly at left + side belongs to the next square.
  const int64_t x1 = first_block_at_or_after(left + side, working.divisor);
  const int64_t y0 = first_block_at_or_after(top, working.divisor);
  const int64_t y1 = first_block_at_or_after(top + side, working.divisor);
  const int64_t total = (x1 - x0) * (y1 - y0);
  // A square smaller than a block may cover no block start, which would make the division below 0
  // / 0.
  if (total <= 0) return 0;
  uint64_t dark = 0;
  // Only the reading is clamped to the image; total keeps the positions outside, so an overhanging
  // square gets a lower share.
  for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y1, working.height); ++y) {
    const uint8_t* row = working.luma.data() + static_cast<size_t>(y) * working.width;
    for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x1, working.width); ++x)
      dark += row[x] <= threshold;
  }
  return static_cast<double>(dark) / static_cast<double>(total);
}

}  // namespace tmacut
