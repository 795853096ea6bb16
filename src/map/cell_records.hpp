#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "detection/detect_cores.hpp"
#include "grid/lay_out_grid.hpp"

namespace tmacut {

// One written cell as a viewer needs it: its name and grid place, whether a
// core was found there, and where tmacut cuts it, in full-resolution pixels
// (left and top may be negative where the square reaches past the edge).
struct CellRecord {
  std::string name;     // "C-12"
  std::string row;      // "C"
  uint32_t column = 0;  // 12
  bool estimated = false;
  int64_t centre_x = 0, centre_y = 0;
  int64_t left = 0, top = 0;
  uint32_t side = 0;
};

// The cells tmacut writes for this grid, in its writing order.
std::vector<CellRecord> cell_records(const GridLayout& grid, const CoreDetection& found);

}  // namespace tmacut
