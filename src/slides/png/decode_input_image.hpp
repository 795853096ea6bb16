#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "slides/decode_progress.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut {

// Decodes the PNG file at `path`. Only 8-bit truecolour without transparency is
// accepted (palette images without transparency are expanded to RGB). Any other
// file reports a failure naming the reason. With `progress`, rows are published
// there as they become final (all at once for an interlaced image), and it is
// stopped however decoding ends. The common case (see fast_png_decode) is
// decoded without libspng; libspng decodes and reports everything else.
DecodedImage decode_input_image(const std::string& path, DecodeProgress* progress = nullptr);

// The same decoding from bytes in memory; `name` is used in reports.
DecodedImage decode_png_bytes(const uint8_t* data, size_t size, const std::string& name,
                              DecodeProgress* progress = nullptr);

}  // namespace tmacut
