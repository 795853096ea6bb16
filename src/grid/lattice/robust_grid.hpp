#pragma once

#include "detection/detect_cores.hpp"
#include "detection/find_cores_by_stain.hpp"
#include "detection/stain_image.hpp"
#include "grid/grid_layout.hpp"
#include "grid/lattice/lattice_grid.hpp"

namespace tmacut {

// The figures the grid of the robust detection goes by: the lattice walk's,
// then the estimates', in lattice steps (the typical spacing) or typical
// core radii.
struct RobustGridParameters {
  LatticeParameters lattice;
  // Closer to a found core than this share of a step, an estimated place
  // holds no core of its own; a re-centred place keeps this clear of the
  // others.
  float crowded_share = 0.75f;
  // An estimated place is sought again this share of a step around it,
  // with a square this many radii out from its centre.
  float recentre_reach = 0.35f;
  float recentre_half_box = 0.7f;
};

// Every figure of the robust detection and its grid: the defaults are those
// the labelled slides were scored by.
struct RobustParameters {
  StainParameters stain;
  RobustGridParameters grid;
};

// The grid of cores found by their stain: real arrays are turned, bent and
// split into blocks, so their rows and columns are walked along the cores'
// own lattice (lattice_grid). On that lattice an estimated place on top of a
// found core is the grid's error, not a lost core, and is emptied; the
// places left are sought again on the tissue near them in `stain` (the
// slide's stain as detection measured it), where half the slide's threshold
// counts as tissue.
GridLayout robust_grid(const CoreDetection& found, const StainImage& stain,
                       const RobustGridParameters& parameters = {});

}  // namespace tmacut
