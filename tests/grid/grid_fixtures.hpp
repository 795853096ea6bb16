/*
 * Gives the grid tests a common 1000 x 800 frame and short ways to write points.
 */
#pragma once
#include <utility>
#include <vector>

#include "grid/grid_line.hpp"
#include "support/point_printer.hpp"

namespace tmacut::testing {

inline constexpr Frame kGridFrame{1000, 800, 1};

inline Point at(uint32_t x, uint32_t y) {
  return Point{x, y};
}

// Keeps the given order, which settles ties between centres.
inline std::vector<Point> centres_at(const std::vector<std::pair<uint32_t, uint32_t>>& points) {
  std::vector<Point> centres;
  for (const auto& [x, y] : points) centres.push_back(at(x, y));
  return centres;
}

}  // namespace tmacut::testing
