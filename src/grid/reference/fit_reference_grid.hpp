#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/geometry.hpp"

namespace tmacut {

// A place of a reference grid: its centre (in the reference's coordinates),
// its place in the grid, and whether the reference holds a core there.
struct ReferencePlace {
  double x = 0, y = 0;
  uint32_t row = 0, column = 0;
  bool present = true;
};

// How the reference's grid lies on the slide: slide = scale * turn(mirror(
// reference)) + shift, where mirror flips the reference top to bottom (a
// section mounted face down) and turn is counter-clockwise in the image's
// own axes (y down).
struct ReferenceFit {
  bool mirrored = false;
  bool turned_round = false;  // the section lies turned about half a turn
  double scale = 1, turn_degrees = 0, shift_x = 0, shift_y = 0;
  double residual = 0;  // root mean square distance of the matched cores, in the slide's units
  size_t matched = 0;   // places that hold a core found on the slide
  std::vector<std::optional<size_t>> core_of_place;  // per place: the core found there
  std::vector<size_t> unplaced_cores;                // cores that lie on no place
  // Per place: where it lies on the slide, laid by the cores matched around
  // it (a block of the section turned or bent against the rest follows its
  // own cores); the similarity above is the fit over the whole grid.
  std::vector<Position> place_at;
  // Another fit (one row or column over, or the other side up) explains the
  // cores about as well: the names may be those of the wrong places.
  bool ambiguous = false;

  // Where a point of the reference lies on the slide.
  Position place_on_slide(double x, double y) const;
};

// A core's place in the slide's own lattice (lattice_grid): its block and
// its row and column in the slide's naming.
struct LatticeName {
  size_t block = 0;
  long row = 0, column = 0;
};

// Finds the fit that lays the most reference places holding a core on found
// cores, and the fewest found cores on places the reference holds empty:
// robust to cores missing or extra on either side and to cores moved a
// little. Turns of up to 30 degrees either way up (turned round too), scales within a quarter of
// the lattice steps' ratio, mirrored or not. `spacing` is the slide's lattice step (0: measured
// from the cores). None when fewer than three cores match. With `lattice` (per core, its place in
// the slide's own lattice, when it has one), each block of the slide takes the reference's names by
// the one shift of rows and columns most of its matched cores agree on, so that a block turned or
// bent against the rest is named whole. `cores` are the cores found on the slide, in the units of
// the reference's places (level-0 pixels for scans, pixels for PNG slides).
std::optional<ReferenceFit> fit_reference_grid(
    const std::vector<ReferencePlace>& places, const std::vector<Position>& cores,
    double spacing = 0, const std::vector<std::optional<LatticeName>>* lattice = nullptr);

}  // namespace tmacut
