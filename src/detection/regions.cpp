#include "detection/regions.hpp"

#include <algorithm>
#include <cstddef>

#include "common/failure.hpp"
#include "common/huge_pages.hpp"

namespace tmacut {

void check_region_id(std::span<int32_t> cells, uint32_t start,
                     const std::array<int32_t, 4>& offsets, int32_t label) {
  std::vector<uint32_t> pending{start};
  cells[start] = label;
  while (!pending.empty()) {
    const uint32_t current = pending.back();
    pending.pop_back();
    for (const int32_t offset : offsets) {
      const int64_t neighbour = static_cast<int64_t>(current) + offset;
      if (neighbour < 0 || neighbour >= static_cast<int64_t>(cells.size())) {
        failure_stop("internal error: region labelling left the label map");
      }
      if (cells[neighbour] == kUnlabelledCell) {
        cells[neighbour] = label;  // labelled when queued, so it is queued once
        pending.push_back(static_cast<uint32_t>(neighbour));
      }
    }
  }
}

namespace {

// The labelled map with its border: H + 2 rows of W + 1 cells, where column 0
// separates each row from the next and serves as left and right border at once.
struct BorderedLabels {
  std::vector<int32_t> cells;
  size_t stride = 0;
  uint32_t region_count = 0;
  const int32_t* row(uint32_t y) const { return cells.data() + stride * (y + 1) + 1; }
};

BorderedLabels label_map(const WorkingImage& image, uint8_t threshold) {
  const uint32_t width = image.width;
  const uint32_t height = image.height;
  // H + 2 rows of W + 1 cells: column 0 separates each row from the next and
  // serves as left and right border at once.
  const size_t stride = static_cast<size_t>(width) + 1;
  std::vector<int32_t> cells;
  cells.reserve(stride * (static_cast<size_t>(height) + 2));
  prefer_huge_pages(cells.data(), cells.capacity() * sizeof(int32_t));
  cells.assign(cells.capacity(), kBorderCell);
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

}  // namespace

LabelImage label_regions(const WorkingImage& image, uint8_t threshold) {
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

std::vector<Region> find_regions(const WorkingImage& image, uint8_t threshold) {
  const BorderedLabels map = label_map(image, threshold);
  // Areas first, so that every pixel list is allocated once at its size.
  std::vector<uint32_t> areas(map.region_count, 0);
  for (uint32_t y = 0; y < image.height; ++y) {
    const int32_t* row = map.row(y);
    for (uint32_t x = 0; x < image.width; ++x) {
      if (row[x] >= 2) ++areas[row[x] - 2];
    }
  }
  std::vector<Region> regions(map.region_count);
  for (size_t k = 0; k < regions.size(); ++k) {
    regions[k].label = static_cast<int32_t>(k) + 2;
    regions[k].pixels.reserve(areas[k]);
  }
  for (uint32_t y = 0; y < image.height; ++y) {
    const int32_t* row = map.row(y);
    const PixelIndex row_start = y * image.width;
    for (uint32_t x = 0; x < image.width; ++x) {
      if (row[x] >= 2) regions[row[x] - 2].pixels.push_back(row_start + x);
    }
  }
  return regions;
}

std::vector<Region> collect_regions(const LabelImage& labels) {
  std::vector<Region> regions(labels.region_count);
  for (size_t k = 0; k < regions.size(); ++k) regions[k].label = static_cast<int32_t>(k) + 2;
  for (size_t index = 0; index < labels.labels.size(); ++index) {
    const int32_t label = labels.labels[index];
    if (label >= 2) regions[label - 2].pixels.push_back(static_cast<PixelIndex>(index));
  }
  return regions;
}

}  // namespace tmacut
