/*
 * Lays a grid read from a file onto the slide. Each place with bounds is scaled and checked
 * against the slide's extent, then place_on_slide makes it a Place; places without bounds are only
 * counted.
 */
#include "grid/outside_grid.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "grid/place_name.hpp"

namespace tmacut {

Place place_on_slide(const GridPlace& given, Position centre, double size, bool holds_core) {
  Place place;
  place.row = given.row;
  place.column = given.column;
  // A name equal to the one its row and column give is not stored: "C-12" at row 2, column 11
  // leaves given_name unset.
  if (given.name != cell_name(given.row, given.column)) place.given_name = given.name;
  place.case_id = given.case_id;
  place.estimated = !holds_core;
  place.centre = centre;
  place.size = size;
  place.square = square_around(centre, size);
  return place;
}

SlideLayout given_grid_layout(const GridFile& grid, double scale, const Frame& frame,
                              size_t& without_bounds) {
  SlideLayout layout;
  layout.kind = LayoutKind::given;
  layout.rows = grid.rows;
  layout.columns = grid.columns;
  without_bounds = 0;
  // The slide in the decoded slide's pixels: a place larger than it, or
  // wholly past its edges, is not of this slide (or not of this scale).
  const double width = static_cast<double>(frame.width) * frame.divisor;
  const double height = static_cast<double>(frame.height) * frame.divisor;
  for (const GridPlace& place : grid.places) {
    if (!place.has_bounds) {
      ++without_bounds;
      continue;
    }
    // At scale 2, a place 300 by 200 with left 100 and top 50 gets its centre at (125, 75) and
    // size 150.
    const Position centre{place.centre_x() / scale, place.centre_y() / scale};
    const double size = std::max(place.width, place.height) / scale;
    const double half = size / 2;
    // Hanging over an edge is allowed: on a slide 1000 wide, size 100 centred at x = 1040 still
    // reaches back to 990, but at 1060 it starts at 1010 and stops the slide.
    if (size > std::max(width, height) || centre.x + half < 0 || centre.y + half < 0 ||
        centre.x - half > width || centre.y - half > height) {
      failure_stop(FailureKind::bad_input,
                   "the grid's place " + place.name +
                       " lies past the slide's edges or is larger than the slide: is the grid "
                       "this slide's, at its scale?");
    }
    layout.places.push_back(place_on_slide(place, centre, size, place.present));
  }
  return layout;
}

}  // namespace tmacut
