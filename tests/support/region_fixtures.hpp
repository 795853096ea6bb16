#pragma once
#include <cstdint>

#include "detection/regions.hpp"

namespace tmacut::testing {

// A filled w x h rectangle with its top-left pixel at (x, y), in an image
// `image_width` pixels wide.
inline Region rectangle(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t image_width) {
  Region region;
  for (uint32_t j = y; j < y + h; ++j) {
    for (uint32_t i = x; i < x + w; ++i) region.pixels.push_back(j * image_width + i);
  }
  return region;
}

}  // namespace tmacut::testing
