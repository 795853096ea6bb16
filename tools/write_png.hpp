#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tmacut {

// The reference PNG writer (libspng, zlib) for generated slides and thumbnails.
// Encodes 8-bit RGB pixels (row-major, no gaps) as a PNG into `png`. Returns
// an empty text on success, otherwise the encoder's error. A compression level
// of -1 keeps the encoder's default.
std::string encode_rgb_png(const uint8_t* pixels, uint32_t width, uint32_t height,
                           std::vector<uint8_t>& png, int compression_level = -1);

// The same, written to an open file.
std::string write_rgb_png(FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height,
                          int compression_level = -1);

}  // namespace tmacut
