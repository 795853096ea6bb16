#pragma once
#include <string_view>
#include <vector>

#include "map/slide_map.hpp"

namespace tmacut {

// Why a slide that was cut needs a person to look at its map, kept as a
// code and worded only where it is shown.
enum class CheckReason {
  many_estimated,         // more than half of the places estimated
  overlapping_cells,      // two cells' squares overlap by more than half
  estimated_on_core,      // an estimated place lies on a core the detection found
  thin_rows,              // a row or column of one or two cores amid full ones
  cores_off_grid,         // over 5 % of the cores found on no place, clear of every cell
  reference_poor,         // the reference's grid fits the cores poorly
  reference_ambiguous,    // another fit of the reference explains the cores about as well
  grid_not_this_slide,    // over a third of a given grid's cores' places bare of tissue
  tiny_grid,              // a grid of a few places amid much more tissue
  block_left_out,         // cores laid as a block unlike the array's main block, left out
  edge_band,              // a band of patches along the image's edge, left out
  blocks_on_one_lattice,  // two blocks on one lattice that could not be joined
  skewed_block,           // a block's rows and columns far from square
  irregular_neighbours,   // neighbouring cores a step and a half or more apart by their names
  array_map_misfit,       // the array map fits no block of the grid: no case written
  reference_empty_places,
  reference_unavailable,  // a reference asked for names no place: named by its own grid  // many
                          // cores named by places the reference holds empty
};

// "many_estimated", ..., as records keep them.
std::string_view check_reason_code(CheckReason reason);
// The reason of a code; none for a code this version does not know.
std::optional<CheckReason> check_reason_of_code(std::string_view code);

// What the run measured that asks for a look, in the order above; none for
// a slide that was not cut.
std::vector<CheckReason> check_reasons(const SlideMap& map);

}  // namespace tmacut
