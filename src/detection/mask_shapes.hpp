#pragma once
#include <cstdint>
#include <vector>

#include "common/huge_pages.hpp"

namespace tmacut {

// A yes/no image, row-major, one byte a pixel (1 = set). Masks, labels and
// distances are image-sized and made afresh by each step: they live in
// huge-page buffers.
struct Mask {
  uint32_t width = 0;
  uint32_t height = 0;
  LargeVector<uint8_t> set;
};

// Every pixel with a set pixel within the (2 radius + 1)-wide square around it.
Mask dilated(const Mask& mask, uint32_t radius);
// Every pixel whose whole square lies in set pixels (outside the image counts
// as unset).
Mask eroded(const Mask& mask, uint32_t radius);
// Dilation then erosion, and every pixel set before: gaps of up to 2 radius
// pixels are bridged, nothing set is lost at the image's edge, and the edge
// does not grow into the background.
Mask closed(const Mask& mask, uint32_t radius);
// Unset pixels that no 4-connected path of unset pixels links to the image's
// edge are set: holes in cores (torn tissue, unstained lumina) are filled.
// With `largest_hole`, only holes of at most that many pixels are: the gap
// enclosed where four touching cores meet stays open.
Mask holes_filled(const Mask& mask, uint64_t largest_hole = UINT64_MAX);

// The 8-connected groups of set pixels, numbered from 1 in the row-major
// order of their first pixels; 0 for unset pixels.
struct Components {
  uint32_t count = 0;
  LargeVector<uint32_t> label;
};
Components connected_components(const Mask& mask);

// For every set pixel, the squared Euclidean distance to the nearest unset
// pixel (pixels outside the image count as unset); 0 for unset pixels.
LargeVector<uint32_t> squared_distance_to_background(const Mask& mask);

}  // namespace tmacut
