#pragma once
#include <cstdint>
#include <vector>

namespace tmacut {

// A position in the working image: y * width + x.
using PixelIndex = uint32_t;

// One labelled region with its pixels in ascending index order.
struct Region {
  int32_t label = 0;
  std::vector<PixelIndex> pixels;
  uint32_t area() const { return static_cast<uint32_t>(pixels.size()); }
};

// Inclusive bounds of a region's pixels.
struct BoundingBox {
  uint32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  uint32_t width() const { return max_x - min_x + 1; }
  uint32_t height() const { return max_y - min_y + 1; }
};

// The bounding box of a non-empty pixel list of an image `width` pixels wide.
BoundingBox bounding_box(const std::vector<PixelIndex>& pixels, uint32_t width);

}  // namespace tmacut
