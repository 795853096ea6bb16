#pragma once
#include <vector>

#include "grid/grid_line.hpp"

namespace tmacut {

// ordered_struct puts the lines of one axis into reading order: rows by their
// lowest centre (largest y), top first; columns by their rightmost centre
// (largest x), left first, each column reversed to run top to bottom. Equal
// keys keep their order.
std::vector<GridLine> ordered_struct(const std::vector<GridLine>& lines, Axis axis);

}  // namespace tmacut
