#pragma once
#include <cstdint>

#include "preparation/decoded_image.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// Reduces the decoded image by n in both directions (an exact copy when n = 1,
// Lanczos otherwise) and converts it to luma.
WorkingImage make_working_image(const DecodedImage& decoded, uint32_t n);

}  // namespace tmacut
