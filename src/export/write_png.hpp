#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace tmacut {

// Encodes 8-bit RGB pixels (row-major, no gaps) as a PNG into an open file.
// Returns an empty text on success, otherwise the encoder's error. A
// compression level of -1 keeps the encoder's default.
std::string write_rgb_png(FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height,
                          int compression_level = -1);

}  // namespace tmacut
