#pragma once
#include <cstdint>

#include "detection/detect_cores.hpp"
#include "detection/stain_image.hpp"
#include "grid/slide_layout.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// How the tissue share of a place is measured, by the test that found the
// cores: the exact detection's threshold over the place's square in the
// working image it ran on, or the stain above a threshold within a circle
// (the robust detection's, of its typical core's radius; a given or
// reference grid's, of half the place's size).
struct TissueMeasure {
  const WorkingImage* working = nullptr;  // by threshold, when set
  uint8_t luma_threshold = 0;
  const StainImage* stain = nullptr;  // by stain, when set
  int32_t stain_threshold = 0;
  uint32_t divisor = 1;   // of the working image the stain is measured in
  float core_radius = 0;  // in working pixels; 0: half the place's size
  double operator()(const Place& place) const;
};

// The measure of a grid found on the slide: of each square in `working` (the
// image detection ran on); for cores found by stain, of each core's circle
// in `stain`, the slide's stain as that detection measured it (null for the
// exact detection).
TissueMeasure found_tissue(const CoreDetection& found, const WorkingImage& working,
                           const StainImage* stain = nullptr);

// The measure of a grid from outside (given in a file, or a reference's):
// the stain above `threshold` in the circle the place's size draws.
TissueMeasure place_tissue(const StainImage& stain, int32_t threshold, uint32_t divisor);

}  // namespace tmacut
