#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry.hpp"
#include "grid/slide_layout.hpp"

namespace tmacut {

// One place of a grid given in a file: its name, its place in the grid, its
// bounds in the file's coordinates (level-0 pixels for a scan), whether a
// core is there, and its case ID.
struct GridPlace {
  std::string name;  // "C-12", or the name the file gives
  uint32_t row = 0, column = 0;
  bool has_bounds = false;  // QuPath writes a place without bounds as its name alone
  double left = 0, top = 0, width = 0, height = 0;
  bool present = true;
  std::string case_id;

  double centre_x() const { return left + width / 2; }
  double centre_y() const { return top + height / 2; }
};

// A grid from outside, as a file gives it: its size and its places.
struct GridFile {
  uint32_t rows = 0, columns = 0;
  std::vector<GridPlace> places;  // row by row
};

// A place of a grid from outside, where it lies on this slide: its centre
// and size in the decoded slide's pixels, and whether a core is there (the
// file says so, or a core was found on it); named as the grid names it.
Place place_on_slide(const GridPlace& given, Position centre, double size, bool holds_core);

// The layout of a grid given in a file: every place with bounds, at the
// file's coordinates divided by `scale` (the file's units per pixel of the
// decoded slide), as big as its larger side, in the file's order; a place
// the file marks missing is estimated. `without_bounds` receives how many
// places had none. A place past the edges of the slide (its working image's
// `frame` scaled up) or larger than it stops the slide: the grid is not this
// slide's.
SlideLayout given_grid_layout(const GridFile& grid, double scale, const Frame& frame,
                              size_t& without_bounds);

}  // namespace tmacut
