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

// Finds the cores of a real slide: tissue is told from background by its
// stain (any channel's departure from the background, above the background's
// own noise), patches are closed and their holes filled, the
// core radius is the typical patch's inscribed radius, touching cores are
// split at the peaks of their distance to the background, and specks, strokes
// and smudges are dropped by size and shape against that radius. Pale cores
// that the first threshold misses are looked for again, at a lower one, where
// the cores found leave room for one more on their lattice.
StainedCores find_cores_by_stain(const WorkingImage& working,
                                 const std::array<uint8_t, 3>& background);

// The stain that tells tissue from background on a slide of this noise
// (stain_noise): the background's most common stain plus four spreads of its
// noise, and at least 2.5 % of the background.
int32_t stain_threshold(const StainNoise& noise);

// The share (0 to 1) of the pixels within `radius` of (x, y) whose stain lies
// above `threshold`; pixels outside the image count as background.
double stained_share(const StainImage& stain, int32_t threshold, float x, float y, float radius);

}  // namespace tmacut
