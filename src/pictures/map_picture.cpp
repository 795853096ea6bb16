/*
 * Makes the PNG of the slide that a map embeds. reduced_picture_png shrinks the decoded slide by a
 * whole factor and hands the pixels to map_picture_png; running out of memory in either ends in an
 * empty result.
 */
#include "pictures/map_picture.hpp"

#include <algorithm>
#include <new>

#include "preparation/lanczos_reduce.hpp"
#include "slides/png/png_encoder.hpp"

namespace tmacut {

std::vector<uint8_t> map_picture_png(const uint8_t* rgb, uint32_t width, uint32_t height) {
  std::vector<uint8_t> png;
  try {
    // Cleared on failure, so that a partly written PNG is not returned.
    if (!PngEncoder(kPictureCompressionLevel).encode(rgb, width, height, png)) png.clear();
  } catch (const std::bad_alloc&) {
    png.clear();
  }
  return png;
}

std::vector<uint8_t> reduced_picture_png(const DecodedImage& decoded) {
  const uint32_t larger = std::max(decoded.width, decoded.height);
  // Rounded up, so the larger side cannot exceed the limit: 5000 gives (5000 + 1999) / 2000 = 3
  // and a side of 1666.
  const uint32_t factor = std::max(1u, (larger + kMapPictureSide - 1) / kMapPictureSide);
  const uint32_t width = std::max(1u, decoded.width / factor),
                 height = std::max(1u, decoded.height / factor);
  try {
    if (factor == 1) return map_picture_png(decoded.data(), width, height);
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(width) * height);
    lanczos_reduce_rows(decoded.view(), Size{width, height}, [&](uint32_t y, const uint8_t* row) {
      std::copy(row, row + 3 * static_cast<size_t>(width),
                rgb.begin() + 3 * static_cast<size_t>(y) * width);
    });
    return map_picture_png(rgb.data(), width, height);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace tmacut
