#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "slides/decode_progress.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut {

// decode_input_image and decode_png_bytes through libspng alone, as they
// decode whatever the fast path leaves: the reference it is checked against
// (tests, the decode fuzzer) and the floor it is measured against.
DecodedImage decode_with_libspng(std::FILE* file, const std::string& name,
                                 DecodeProgress* progress);
DecodedImage decode_png_bytes_with_libspng(const uint8_t* data, size_t size,
                                           const std::string& name,
                                           DecodeProgress* progress = nullptr);

}  // namespace tmacut
