#pragma once
#include <utility>
#include <vector>

#include "grid/grid_line.hpp"

namespace tmacut::testing {

inline constexpr uint32_t kGridWidth = 1000;
inline constexpr uint32_t kGridHeight = 800;

inline PixelIndex at(uint32_t x, uint32_t y) { return y * kGridWidth + x; }

inline std::vector<PixelIndex> centres_at(const std::vector<std::pair<uint32_t, uint32_t>>& points) {
  std::vector<PixelIndex> centres;
  for (const auto& [x, y] : points) centres.push_back(at(x, y));
  return centres;
}

}  // namespace tmacut::testing
