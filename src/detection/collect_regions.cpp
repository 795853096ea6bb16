/*
 * Sorts pixels into regions by label: label 2 fills regions[0], and smaller labels are skipped.
 */
#include "detection/collect_regions.hpp"

namespace tmacut {

std::vector<Region> collect_regions(const LabelImage& labels) {
  std::vector<Region> regions(labels.region_count);
  for (size_t k = 0; k < regions.size(); ++k) regions[k].label = static_cast<int32_t>(k) + 2;
  for (size_t index = 0; index < labels.labels.size(); ++index) {
    const int32_t label = labels.labels[index];
    // Labels must stay below region_count + 2 to index within the vector.
    if (label >= 2) regions[label - 2].pixels.push_back(static_cast<PixelIndex>(index));
  }
  return regions;
}

}  // namespace tmacut
