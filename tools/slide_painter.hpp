#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "slides/decoded_image.hpp"

namespace tmacut::tools {

struct SlidePlan {
  uint32_t width = 3200;
  uint32_t height = 2400;
  uint32_t rows = 6;
  uint32_t cols = 8;
  uint32_t missing = 3;  // cores left out (never a whole row or column)
  uint64_t seed = 1;
  double rotation_degrees = 0.8;  // the grid is turned by up to this much
  double jitter = 0.03;           // core offsets, as a fraction of the pitch
  double margin = 0.08;           // free border on each side, as a fraction of the side
  // Every channel of the finished slide times these: a grey or tinted
  // background as scanners with another white point give.
  double tint[3] = {1.0, 1.0, 1.0};
  bool fluorescence = false;  // the finished slide inverted: bright cores on black
  // A multiplexed fluorescence scan shown as one RGB picture: black glass,
  // each core's nuclei bright blue and its cells red, green or yellow by
  // marker, dark between cells.
  bool multicolour = false;
  // What real slides show, each off by default (the slides above keep their
  // pixels): a share of the cores stained with haematoxylin alone, pale and
  // blue; a share stained with DAB in fragments, brown grains with white
  // between; cores so large that neighbours touch; the columns in this many
  // blocks side by side, a gap between them and each block shifted down by
  // a share of the pitch; pen strokes across the slide; the dark edge of the
  // glass along the left side.
  // The lattice sheared (each row shifted right by this share of a pitch
  // more than the row above) and bent (rows bowing down by this many
  // pitches in the middle, columns bowing right alike, as wax deforms), and
  // these columns of the block left empty.
  double shear = 0.0;
  double bend = 0.0;
  std::vector<uint32_t> empty_columns;
  double pale = 0.0;
  double fragmented = 0.0;
  bool touching = false;
  uint32_t blocks = 1;
  double block_shift = 0.5;
  uint32_t pen_strokes = 0;
  bool slide_edge = false;
  // What photos and overviews of whole glasses show besides the array: a
  // printed "+" mark in the top-left corner; the letters of a handwritten
  // label in the right margin; the glass's right edge seen as a band of dark
  // patches half a pitch apart with a ragged shadow; light falling off
  // towards the bottom-right corner by this share, with a grey cast.
  bool printed_mark = false;
  uint32_t label_letters = 0;
  bool edge_patches = false;
  double uneven_light = 0.0;
  // A serial section of the block: the same layout from `seed` (the same
  // empty places and offsets), laid on the glass with its own turn (degrees,
  // about the slide's centre), shift (in pitches) and mirror (top to
  // bottom), with `lost` of its cores lost and `folded` moved and shrunk,
  // chosen by `section`.
  uint64_t section = 0;  // 0: not a section
  double section_turn = 0, section_shift_x = 0, section_shift_y = 0;
  bool section_mirrored = false;
  uint32_t lost = 0, folded = 0;
  // What spoils single cores, each at its place (row, column, from 0): a fold
  // (a band through the middle laid twice, its density doubled), blur (the
  // core seen out of focus), green marker over a third of it, the core in
  // four pieces (two bare bands across it), an air bubble (a dark ring with
  // light inside).
  enum class CoreFault { fold, blur, ink, pieces, bubble };
  struct FaultAt {
    uint32_t row = 0, column = 0;
    CoreFault fault = CoreFault::fold;
  };
  std::vector<FaultAt> core_faults;
};

// One painted core: its centre and radius in the slide's pixels.
struct PaintedCore {
  double x = 0, y = 0, radius = 0;
};

// A place of the block and where it lies on the slide: its core painted,
// lost on this section, or left empty in the block.
struct PlaceTruth {
  uint32_t row = 0, column = 0;
  double x = 0, y = 0;
  enum class State { painted, lost, empty } state = State::painted;
};

struct PaintedSlide {
  DecodedImage image;
  std::vector<std::pair<uint32_t, uint32_t>> missing_cells;  // (row, column)
  std::vector<PaintedCore> cores;                            // every core painted
  std::vector<PlaceTruth> places;                            // every place, row by row
};

// Paints a bright-field tissue microarray: a near-white background with an
// illumination gradient and noise, irregular pink-purple textured cores with
// lighter holes, dust and debris. The same plan always gives the same pixels.
PaintedSlide paint_slide(const SlidePlan& plan);

}  // namespace tmacut::tools
