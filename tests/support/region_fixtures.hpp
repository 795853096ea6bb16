#pragma once
#include <cstdint>
#include <vector>

#include "detection/regions.hpp"

namespace tmacut::testing {

// A filled w x h rectangle with its top-left pixel at (x, y).
inline Region rectangle(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  Region region;
  for (uint32_t j = y; j < y + h; ++j) region.runs.push_back(PixelRun{j, x, x + w});
  return region;
}

// The region holding an ascending pixel list of an image `width` wide.
inline Region region_of(const std::vector<PixelIndex>& pixels, uint32_t width) {
  Region region;
  for (const PixelIndex index : pixels) {
    const uint32_t x = index % width, y = index / width;
    if (!region.runs.empty() && region.runs.back().y == y && region.runs.back().x_end == x) {
      ++region.runs.back().x_end;
    } else {
      region.runs.push_back(PixelRun{y, x, x + 1});
    }
  }
  return region;
}

}  // namespace tmacut::testing
