#pragma once
#include <cstdint>
#include <vector>

#include "slides/decoded_image.hpp"

namespace tmacut {

// The largest side of a map's picture of the slide.
inline constexpr uint32_t kMapPictureSide = 2000;

// An RGB picture as PNG bytes for a map; empty where it cannot be made (out
// of memory included): a map without its picture is still a map.
std::vector<uint8_t> map_picture_png(const uint8_t* rgb, uint32_t width, uint32_t height);

// The decoded slide reduced to at most kMapPictureSide a side, as PNG bytes;
// empty where it cannot be made.
std::vector<uint8_t> reduced_picture_png(const DecodedImage& decoded);

}  // namespace tmacut
