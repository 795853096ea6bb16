#pragma once
#include <cstdint>
#include <string>

namespace tmacut {

// Where a cell is cut from the full-resolution slide: the side-long square
// whose top-left pixel is (left, top). It may reach past any edge.
struct CellSquare {
  int64_t left = 0;
  int64_t top = 0;
  uint32_t side = 0;
  friend bool operator==(const CellSquare&, const CellSquare&) = default;
};

// One cell to make: its square and its name, which each step that takes it
// says the meaning of (the cell's name, "C-12"; its file's name; or the
// path its file is written at).
struct CellJob {
  std::string name;
  CellSquare square;
};

}  // namespace tmacut
