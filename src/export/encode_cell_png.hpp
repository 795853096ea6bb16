#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tmacut {

// The deflate level of cell images: on typical cells as small as zlib's
// level 6 at several times its speed.
inline constexpr int kCellCompressionLevel = 3;

// Encodes 8-bit RGB pixels (row-major, no gaps) as a PNG into `png`: every row
// Up-filtered, the rows compressed by libdeflate into one zlib stream, split
// into IDAT chunks, each chunk closed by libdeflate's CRC-32. Returns an empty
// text, or the reason the image could not be encoded.
std::string encode_cell_png(const uint8_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& png,
                            int level = kCellCompressionLevel);

}  // namespace tmacut
