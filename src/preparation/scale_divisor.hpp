#pragma once
#include <cstdint>

namespace tmacut {

// The integer factor n that brings the larger side L into 1000 .. 1999:
// n = L div 1000. Images with L < 1000 or L >= 9999 * 1000 end the run.
uint32_t scale_divisor(uint32_t width, uint32_t height);

}  // namespace tmacut
