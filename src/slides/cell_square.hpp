#pragma once
#include <cstdint>

namespace tmacut {

// Where a cell is cut from the full-resolution slide: the side-long square
// whose top-left pixel is (left, top). It may reach past any edge.
struct CellSquare {
  int64_t left = 0;
  int64_t top = 0;
  uint32_t side = 0;
  friend bool operator==(const CellSquare&, const CellSquare&) = default;
};

}  // namespace tmacut
