#pragma once
#include <vector>

#include "common/geometry.hpp"

namespace tmacut {

// One grid row or column: centres in walk order (rows left to right, columns
// bottom to top until ordered).
using GridLine = std::vector<Point>;
// Lines in the order they were started.
using LineGrouping = std::vector<GridLine>;

// Which lines a grouping forms.
enum class Axis { rows, columns };

// Rows top to bottom (each left to right) and columns left to right (each top
// to bottom).
struct Grid {
  std::vector<GridLine> rows;
  std::vector<GridLine> columns;
};

}  // namespace tmacut
