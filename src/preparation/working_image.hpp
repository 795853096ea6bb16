#pragma once
#include <cstdint>
#include <vector>

namespace tmacut {

// The reduced grey copy that detection works on: one luma byte per pixel,
// row-major; pixel (x, y) is byte y * width + x.
struct WorkingImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> luma;
};

// Integer luma of one RGB pixel; a grey (g, g, g) gives exactly g.
inline uint8_t luma_of(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

}  // namespace tmacut
