#pragma once
// The literal labelling the region finder is checked against: a bordered
// label map filled region by region with an explicit stack, then read back
// row by row into runs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "common/failure.hpp"
#include "detection/regions.hpp"

namespace tmacut {

// Every pixel's final code: 0 for background, the region label (2, 3, ...) for
// foreground. Labels follow the row-major order of the regions' first pixels.
struct LabelImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<int32_t> labels;
  uint32_t region_count = 0;
};

// Cell codes of the bordered label map.
inline constexpr int32_t kBorderCell = -1;
inline constexpr int32_t kBackgroundCell = 0;
inline constexpr int32_t kUnlabelledCell = 1;

// Fills one region: gives `label` to every cell of the 4-connected set of
// unlabelled cells that holds `start`. `offsets` are up, right, down, left. An
// explicit stack, so a region as large as the whole image needs no call-stack
// depth.
inline void check_region_id(std::span<int32_t> cells, uint32_t start,
                            const std::array<int32_t, 4>& offsets, int32_t label) {
  std::vector<uint32_t> pending{start};
  cells[start] = label;
  while (!pending.empty()) {
    const uint32_t current = pending.back();
    pending.pop_back();
    for (const int32_t offset : offsets) {
      const int64_t neighbour = static_cast<int64_t>(current) + offset;
      if (neighbour < 0 || neighbour >= static_cast<int64_t>(cells.size())) {
        failure_stop(FailureKind::internal, "internal error: region labelling left the label map");
      }
      if (cells[neighbour] == kUnlabelledCell) {
        cells[neighbour] = label;  // labelled when queued, so it is queued once
        pending.push_back(static_cast<uint32_t>(neighbour));
      }
    }
  }
}

// The labelled map with its border: H + 2 rows of W + 1 cells, where column 0
// separates each row from the next and serves as left and right border at once.
struct BorderedLabels {
  std::vector<int32_t> cells;
  size_t stride = 0;
  uint32_t region_count = 0;
  const int32_t* row(uint32_t y) const { return cells.data() + stride * (y + 1) + 1; }
};

inline BorderedLabels label_map(const WorkingImage& image, uint8_t threshold) {
  const uint32_t width = image.width;
  const uint32_t height = image.height;
  const size_t stride = static_cast<size_t>(width) + 1;
  std::vector<int32_t> cells(stride * (static_cast<size_t>(height) + 2), kBorderCell);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.luma.data() + static_cast<size_t>(y) * width;
    int32_t* out = cells.data() + stride * (y + 1) + 1;
    for (uint32_t x = 0; x < width; ++x)
      out[x] = row[x] <= threshold ? kUnlabelledCell : kBackgroundCell;
  }

  const int32_t w1 = static_cast<int32_t>(width) + 1;
  const std::array<int32_t, 4> offsets{-w1, 1, w1, -1};
  int32_t next_label = 2;
  const size_t end = static_cast<size_t>(width) * height + width + height + 2;
  for (size_t index = static_cast<size_t>(width) + 2; index < end; ++index) {
    if (cells[index] == kUnlabelledCell) {
      check_region_id(cells, static_cast<uint32_t>(index), offsets, next_label);
      ++next_label;
    }
  }

  return BorderedLabels{std::move(cells), stride, static_cast<uint32_t>(next_label - 2)};
}

// Marks the pixels of value <= threshold as foreground and labels their
// 4-connected regions.
inline LabelImage label_regions(const WorkingImage& image, uint8_t threshold) {
  const BorderedLabels map = label_map(image, threshold);
  LabelImage result;
  result.width = image.width;
  result.height = image.height;
  result.region_count = map.region_count;
  result.labels.resize(static_cast<size_t>(image.width) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    const int32_t* in = map.row(y);
    std::copy(in, in + image.width, result.labels.data() + static_cast<size_t>(y) * image.width);
  }
  return result;
}

// The regions in label order, built in one row-major pass over the labels.
inline std::vector<Region> collect_regions(const LabelImage& labels) {
  std::vector<Region> regions(labels.region_count);
  for (size_t k = 0; k < regions.size(); ++k) regions[k].label = static_cast<int32_t>(k) + 2;
  for (uint32_t y = 0; y < labels.height; ++y) {
    for (uint32_t x = 0; x < labels.width; ++x) {
      const int32_t label = labels.labels[static_cast<size_t>(y) * labels.width + x];
      if (label < 2) continue;
      std::vector<PixelRun>& runs = regions[label - 2].runs;
      if (!runs.empty() && runs.back().y == y && runs.back().x_end == x) {
        ++runs.back().x_end;
      } else {
        runs.push_back(PixelRun{y, x, x + 1});
      }
    }
  }
  return regions;
}

}  // namespace tmacut
