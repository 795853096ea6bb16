#pragma once
#include <cstdint>
#include <vector>

#include "grid/grid_line.hpp"

namespace tmacut {

// Groups and orders the same centre list once into rows, then into columns.
Grid assign_grid(const std::vector<Point>& centres, uint32_t core_size_limit, const Frame& frame,
                 float spacing_ratio);

}  // namespace tmacut
