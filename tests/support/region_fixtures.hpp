#pragma once
#include <cstdint>
#include <vector>

#include "detection/regions.hpp"

namespace tmacut::testing {

// A pixel packed as y * width + x, as plain pixel lists hold it.
using PixelIndex = uint32_t;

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

// The region's pixels in ascending order, in an image `width` wide.
inline std::vector<PixelIndex> pixels_of(const Region& region, uint32_t width) {
  std::vector<PixelIndex> pixels;
  for (const PixelRun& run : region.runs) {
    for (uint32_t x = run.x_begin; x < run.x_end; ++x) pixels.push_back(run.y * width + x);
  }
  return pixels;
}

}  // namespace tmacut::testing
