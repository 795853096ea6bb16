#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tmacut {

// What a map warns of, as the stage that found it says it: a code and its
// figures. Records keep them so; the page, the map's caption and the command
// line word them (warning_text).
enum class WarningCode : uint8_t {
  band_left_out,          // rows x columns patches along the `name` edge, not cores
  group_left_out,         // rows x columns patches from at[0] to at[1]: `name` (step or
                          // core_area) `ratio` of the array's
  blocks_on_one_lattice,  // two blocks kept apart across lost rows or columns
  cores_unplaced,         // `count` cores fit no place of the grid; the first ten at `at`
  grid_for_other_slide,   // the given grid was written for slide `name`
  places_without_bounds,  // `count` places of the given grid have no bounds
  mirrored,               // the section lies mirrored against the reference
  turned_round,           // the section lies turned round against the reference
  cores_on_empty_places,  // `count` cores lie on places the reference holds empty
  reference_fit_poor,     // the reference fits the cores poorly
  places_off_slide,       // `count` places of the reference lie off the slide
  cores_off_reference,    // `count` cores lie on no place of the reference
  no_contact_sheet,       // the contact sheet could not be made
  array_map_misfit,       // no case IDs: `detail` says why; it fits `count` blocks alike
  array_map_unnamed,      // the array map fits, but `detail` (places it leaves unnamed)
  array_map_on_block,     // a rows x columns array map laid on `block`; `detail`: unnamed
  reference_unavailable,  // `detail`: why the reference names no place
  worded,                 // a warning of an older record, `detail` its words
};

// Where on the slide, in full-resolution pixels.
using SlidePlace = std::array<uint64_t, 2>;

// Rows and columns of the grid, from 0.
struct GridSpan {
  uint32_t first_row = 0, first_column = 0, rows = 0, columns = 0;
  friend bool operator==(const GridSpan&, const GridSpan&) = default;
};

struct MapWarning {
  WarningCode code = WarningCode::worded;
  uint64_t count = 0;
  uint32_t rows = 0, columns = 0;
  std::vector<SlidePlace> at{};
  double ratio = 0;
  std::string name{};
  std::string detail{};
  GridSpan block{};
  friend bool operator==(const MapWarning&, const MapWarning&) = default;
};

// The code as records write it ("cores_unplaced"), and back.
std::string_view warning_code_name(WarningCode code);
std::optional<WarningCode> warning_code_of_name(std::string_view name);

}  // namespace tmacut
