#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "preparation/working_image.hpp"

namespace tmacut {

// Every pixel's final code: 0 for background, the region label (2, 3, ...) for
// foreground. Labels follow the row-major order of the regions' first pixels.
struct LabelImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<int32_t> labels;
  uint32_t region_count = 0;
};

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

// Cell codes of the bordered label map.
inline constexpr int32_t kBorderCell = -1;
inline constexpr int32_t kBackgroundCell = 0;
inline constexpr int32_t kUnlabelledCell = 1;

// check_region_id fills one region: it gives `label` to every cell of the
// 4-connected set of unlabelled cells that holds `start`. `offsets` are up,
// right, down, left. It uses an explicit stack, so a region as large as the
// whole image needs no call-stack depth.
void check_region_id(std::span<int32_t> cells, uint32_t start,
                     const std::array<int32_t, 4>& offsets, int32_t label);

// Marks the pixels of value <= threshold as foreground and labels their
// 4-connected regions.
LabelImage label_regions(const WorkingImage& image, uint8_t threshold);

// The regions in label order, built in one row-major pass over the labels.
std::vector<Region> collect_regions(const LabelImage& labels);

// collect_regions(label_regions(image, threshold)), computed from the runs of
// foreground in each row: runs that share a column in adjacent rows are
// joined, so no full-size label image is made.
std::vector<Region> find_regions(const WorkingImage& image, uint8_t threshold);

}  // namespace tmacut
