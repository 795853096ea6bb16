#include "detection/collect_regions.hpp"

#include <algorithm>

namespace tmacut {

BoundingBox bounding_box(const std::vector<PixelIndex>& pixels, uint32_t width) {
  BoundingBox box{UINT32_MAX, 0, UINT32_MAX, 0};
  for (const PixelIndex index : pixels) {
    const uint32_t x = index % width;
    const uint32_t y = index / width;
    box.min_x = std::min(box.min_x, x);
    box.max_x = std::max(box.max_x, x);
    box.min_y = std::min(box.min_y, y);
    box.max_y = std::max(box.max_y, y);
  }
  return box;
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
