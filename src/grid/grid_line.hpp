#pragma once
#include <vector>

#include "detection/region.hpp"

namespace tmacut {

// One grid row or column: centres in walk order (rows left to right, columns
// bottom to top until ordered).
using GridLine = std::vector<PixelIndex>;
// Lines in the order they were started.
using LineGrouping = std::vector<GridLine>;

}  // namespace tmacut
