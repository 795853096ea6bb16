#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"
#include "detection/detect_cores.hpp"
#include "grid/grid_layout.hpp"

namespace tmacut {

// The figures the lattice walk goes by, in lattice steps unless said.
struct LatticeParameters {
  // Nearest neighbours this far from a row's or a column's direction, in
  // degrees, measure the steps.
  double step_cone_degrees = 40;
  // Cores this close, in steps, belong to one block.
  double block_link = 1.45;
  // Two blocks are one when their facing cores lie this close to whole steps
  // of one lattice across a lost row or column (two steps apart).
  double gap_fit = 0.12;
  // A core is placed when its place in its neighbours' lattice lies this
  // close to whole steps.
  double place_fit = 0.35;
  // A core alone, or nearly, in a row or column at a block's edge is placed
  // only this close to whole steps.
  double edge_fit = 0.2;
  // A core the walk could not place takes an empty place this near, when it
  // lies this clear of every placed core.
  double claim_reach = 0.5;
  double claim_clearance = 0.6;
  // How far, in steps, a core's placed neighbours are looked at.
  double reach = 2.6;
  // Blocks of fewer cores than this are debris, not an array.
  size_t least_block_cores = 3;
  // Two blocks whose gap lies this close to whole steps across it, while
  // their rows (or columns) meet it less closely than `gap_fit`, may be one
  // block that lost a line: said, not joined (the labelled slides' real gaps
  // lie 0.126 to 0.236 off whole steps across them, on the median of their
  // facing cores; a lost column in a bent block of 3 x 13, 0.06 to 0.08).
  double gap_width_fit = 0.1;
  // Such a gap is told apart by how each piece's rows run on into it, each
  // from its two cores nearest the gap (a piece one core across runs on to
  // that core), on three rows or more: met within `run_on_fit`
  // of a step on the median and within `gap_fit` on three rows in four, the rows
  // carry on across the gap (a bent block that lost a column: one block);
  // `gap_fit` or more apart on the median and the same way on three rows in four,
  // the rows step there (two blocks, one shifted a share of a row); else it
  // is said, not decided.
  double run_on_fit = 0.09;
  // Pieces of one lattice are one block across this many lost rows or
  // columns side by side.
  size_t most_lost_lines = 2;
  // A block whose steps lie beyond this factor of the main block's is no
  // block of the array (real blocks: 0.91 to 1.07 on the whole, a 2 x 2
  // piece of a displaced strip 1.27 by its own few cores; a glass's edge, a
  // printed mark or a label's letter laid as cores: 0.44 to 0.59).
  double unlike_step = 1.5;
  // A block whose cores' median area lies beyond this factor of the main
  // block's is no block of the array either (pieces of a pen line, a
  // label's strokes, dust), where the cores' areas are known.
  double unlike_core_area = 2.5;
  // A block of at most two lines and at least `band_length` cores along them,
  // all within this many steps of one edge of the image, is a band along
  // the edge (the glass's edge, its shadow), not a block of the array.
  double band_reach = 2;
  size_t band_length = 5;
  // An outer line of a block within `band_strip_reach` steps of the edge it
  // faces, most of whose cores have another patch along the line between
  // 1 - `band_crowding` and `band_crowding` of a step away, is such a band
  // taken into the block (patches of the glass's edge lie half a step apart;
  // the cores of an array a step).
  double band_strip_reach = 1;
  double band_crowding = 0.7;
  // A single row or column beside a block of rows and columns is a line of
  // the array when it holds this many cores or more, its step lies within
  // `line_step` of the main block's along it, and its cores say alike where
  // it starts in the rows (or columns) of the block beside it, within
  // `line_shift` of a whole row; else it is left out.
  size_t least_line_cores = 3;
  double line_step = 1.15;
  double line_shift = 0.35;
};

// Lays the cores out as the array's own lattice: the two lattice directions
// and the step are measured from the cores' nearest neighbours; the cores are
// grouped into blocks by the gaps between them; in each block rows and
// columns are walked from core to neighbouring core along the block's
// directions, so a row may turn, shear and bend; every place of a block's
// rows x columns that holds no core gets a place where its neighbours' lattice
// puts it. Blocks side by side continue the column numbers, blocks stacked
// continue the rows. Cores that fit no place are listed in `unplaced`.
// `spacing` is the typical distance between neighbouring cores (0: measured
// here); `frame` bounds the places. `core_areas`, where given, holds each
// core's area, so that a block of cores far smaller or larger than the main
// block's is left out.
GridLayout lattice_grid(const std::vector<Position>& cores, double spacing, const Frame& frame,
                        const LatticeParameters& parameters = {},
                        const std::vector<uint32_t>& core_areas = {});

// The lattice grid of the cores a detection found, by their lattice step
// (lattice_step) and in its working image. The centres are those
// detection rounded to pixels: laid by the stained cores' own centres between
// pixels, the labelled slides scored worse (an edge row of two blurred
// smudges was taken into one array).
GridLayout lattice_grid(const CoreDetection& found, const LatticeParameters& parameters = {});

}  // namespace tmacut
