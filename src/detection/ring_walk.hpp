#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tmacut {

// Calls visit(pixel) for every pixel whose distance from (x, y) lies from
// `inner` to `outer`, row by row: its index in a width x height image, or
// nothing where it lies outside the image. One walk for every circle and ring
// measured (the stain detection's and a core's measures alike).
template <typename Visit>
void for_each_in_ring(uint32_t width, uint32_t height, float x, float y, float inner, float outer,
                      Visit visit) {
  const auto squared = [](float v) { return v * v; };
  const int64_t x0 = static_cast<int64_t>(std::floor(x - outer));
  const int64_t y0 = static_cast<int64_t>(std::floor(y - outer));
  const int64_t x1 = static_cast<int64_t>(std::ceil(x + outer));
  const int64_t y1 = static_cast<int64_t>(std::ceil(y + outer));
  for (int64_t py = y0; py <= y1; ++py) {
    for (int64_t px = x0; px <= x1; ++px) {
      const float d2 = squared(static_cast<float>(px) - x) + squared(static_cast<float>(py) - y);
      if (d2 < squared(inner) || d2 > squared(outer)) continue;
      const bool in_image = px >= 0 && py >= 0 && px < width && py < height;
      visit(in_image
                ? std::optional<size_t>(static_cast<size_t>(py) * width + static_cast<size_t>(px))
                : std::nullopt);
    }
  }
}

}  // namespace tmacut
