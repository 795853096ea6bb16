#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"
#include "detection/region_geometry.hpp"
#include "detection/stain_image.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// One core found by its stain.
struct StainedCore {
  float x = 0.0f, y = 0.0f;  // the mean position of its pixels
  uint32_t area = 0;         // its pixels, holes filled
  BoundingBox box;           // inclusive bounds of its pixels
};

// One patch of tissue, before cores are told apart.
struct StainedPatch {
  BoundingBox box;
  uint32_t area = 0;
};

// What the stain detection found, and the figures it found it by.
struct StainedCores {
  int32_t threshold = 0;         // stain (thousandths) above which a pixel is tissue
  float core_radius = 0;         // the typical core's radius, in working pixels
  float spacing = 0;             // the typical distance to the next core
  uint32_t component_count = 0;  // tissue patches before cores were told apart
  std::vector<StainedCore> cores;
  std::vector<StainedPatch> patches;  // every tissue patch, for a map to show
};

// The figures the stain detection goes by, each named once: the cores of
// real slides were scored against these values (testsuite/score_detection.py).
// Sizes are shares of the typical core's radius, or of the lattice step
// (spacing), unless said.
struct StainParameters {
  // Tissue lies this many spreads of the background's noise above it, and
  // at least this far (in thousandths of the background). The stain is not
  // smoothed: on the labelled slides any smoothing merged the narrow gaps of
  // dense blocks sooner than it saved pale cores.
  float noise_spreads = 4.0f;
  int32_t least_stain = 25;
  // The second look for pale cores, at places the lattice expects one.
  float pale_noise_spreads = 2.0f;
  int32_t pale_least_stain = 10;
  // Gaps of up to two pixels between the fragments of one core are bridged;
  // wider ones would join neighbouring cores of a dense block.
  uint32_t closing_radius = 1;
  // The typical radius: the median inscribed radius of the patches at least
  // this wide (working pixels) and at least this share of the 90th
  // percentile's.
  float least_patch_radius = 2.0f;
  float least_share_of_large = 0.5f;
  // Cores narrower than this (working pixels) would make an array of more
  // than a hundred columns across the working image: specks, not cores.
  float least_core_radius = 4.0f;
  // Holes of up to this share of the typical core's disc are filled when
  // cores are told apart.
  float largest_hole_share = 0.25f;
  // Touching cores are split at the peaks of their distance to the
  // background at least this deep, none this close to a deeper one.
  float least_seed_depth = 0.45f;
  float seed_separation = 1.3f;
  // A patch along the image's edge for more than this (two cores' width) is
  // the glass's edge or a shadow, not a core cut by the edge.
  float longest_edge_contact = 4.0f;
  // A patch's pixels join the nearest seed within this reach.
  float seed_reach = 1.6f;
  // A core covers at least this share of the typical disc (a pale core
  // more, being looked for where specks are more likely), is no deeper than
  // this (a thick smudge), and is no longer than this times its width (a
  // stroke).
  float least_disc_share = 0.3f;
  float least_pale_disc_share = 0.5f;
  float deepest_seed = 1.8f;
  float longest_side_ratio = 2.5f;
  // A core's circle (this share of the typical radius, or of its own where
  // it is smaller) is mostly tissue once its holes are filled; a cluster of
  // specks is not.
  float fill_circle = 0.8f;
  float least_fill = 0.7f;
  // The typical spacing, to the nearest neighbour, looked for this far.
  float spacing_search = 8.0f;
  // Where the lattice expects a core: a step beyond two neighbours lying
  // this many steps apart, halfway between two lying this many apart.
  float neighbour_least = 0.8f, neighbour_most = 1.25f;
  float pair_least = 1.6f, pair_most = 2.5f;
  // A pale core lies clear of the cores found by this much, within this
  // share of a step of a place the lattice expects, and its inner circle
  // stands out from the ring around it (from ring_inner to ring_outer) at
  // least as the pale threshold stands above the noise.
  float pale_clearance = 1.3f;
  float pale_on_place = 0.35f;
  float inner_circle = 0.8f;
  float ring_inner = 1.1f, ring_outer = 1.5f;
  // The cells cut around the cores: this many typical radii across, and at
  // most this many steps; the least core area the map reports, this share
  // of the typical disc.
  float cell_radii = 2.4f;
  float most_cell_steps = 1.8f;
  float least_core_area_share = 0.3f;
};

// Finds the cores of a real slide: tissue is told from background by its
// stain (any channel's departure from the background, above the background's
// own noise), patches are closed and their holes filled, the
// core radius is the typical patch's inscribed radius, touching cores are
// split at the peaks of their distance to the background, and specks, strokes
// and smudges are dropped by size and shape against that radius. Pale cores
// that the first threshold misses are looked for again, at a lower one, where
// the cores found leave room for one more on their lattice.
StainedCores find_cores_by_stain(const WorkingImage& working,
                                 const std::array<uint8_t, 3>& background,
                                 const StainParameters& parameters = {});

// The stain that tells tissue from background on a slide of this noise
// (stain_noise): the background's most common stain plus four spreads of its
// noise, and at least 2.5 % of the background (by the default parameters).
int32_t stain_threshold(const StainNoise& noise, const StainParameters& parameters = {});

// The share (0 to 1) of the pixels within `radius` of (x, y) whose stain lies
// above `threshold`; pixels outside the image count as background.
double stained_share(const StainImage& stain, int32_t threshold, float x, float y, float radius);

}  // namespace tmacut
