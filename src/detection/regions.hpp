#pragma once
#include <cstdint>
#include <vector>

#include "preparation/working_image.hpp"

namespace tmacut {

// Foreground pixels x_begin <= x < x_end of row y.
struct PixelRun {
  uint32_t y = 0;
  uint32_t x_begin = 0;
  uint32_t x_end = 0;
  bool operator==(const PixelRun&) const = default;
};

// One labelled region as its longest runs in row-major order: walking the runs,
// and each run left to right, visits its pixels in ascending index order.
// A run list is a small fraction of a pixel list, so a whole image's regions
// fit in little memory.
struct Region {
  int32_t label = 0;
  std::vector<PixelRun> runs;
  uint32_t area() const;
};

// The 4-connected regions of the pixels of value <= threshold, labelled 2, 3,
// ... in the row-major order of their first pixels. Computed from the runs of
// foreground in each row: runs that share a column in adjacent rows are
// joined, so no full-size label image is made.
std::vector<Region> find_regions(const WorkingImage& image, uint8_t threshold);

}  // namespace tmacut
