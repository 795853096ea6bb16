#pragma once
#include <cstdint>
#include <vector>

#include "grid/grid_line.hpp"

namespace tmacut {

// Puts lines into reading order: rows by their lowest centre (largest y), top
// first; columns by their rightmost centre (largest x), left first, each column
// reversed to run top to bottom. Equal keys keep their order.
std::vector<GridLine> ordered_struct(const std::vector<GridLine>& lines, uint32_t width, bool columns);

}  // namespace tmacut
