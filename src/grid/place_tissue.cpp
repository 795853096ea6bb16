/*
 * Measures the tissue share of a place by luma or by stain. Each builder sets one image pointer,
 * and the call operator takes the luma test whenever `working` is set. The measure keeps pointers,
 * not copies, so the image behind it must outlive it.
 */
#include "grid/place_tissue.hpp"

#include "common/failure.hpp"
#include "detection/find_cores_by_stain.hpp"
#include "detection/tissue_share.hpp"

namespace tmacut {

double TissueMeasure::operator()(const Place& place) const {
  if (working != nullptr)
    return tissue_share(*working, luma_threshold, place.square.left, place.square.top,
                        place.square.side);
  // Centre and size are scaled down to the stain's working pixels: with divisor 4, a centre at x =
  // 800 is read at 200, and size 120 without a core radius gives radius 15.
  const double scale = divisor;
  return stained_share(*stain, stain_threshold, static_cast<float>(place.centre.x / scale),
                       static_cast<float>(place.centre.y / scale),
                       core_radius > 0 ? core_radius : static_cast<float>(place.size / 2 / scale));
}

TissueMeasure found_tissue(const CoreDetection& found, const WorkingImage& working,
                           const StainImage* stain) {
  // Cells found by stain are measured by stain, inside the core's circle, so
  // the tissue of neighbouring cores does not count.
  if (found.by_stain && stain == nullptr)
    failure_stop(FailureKind::internal, "cells found by stain are measured without the stain");
  TissueMeasure measure;
  if (found.by_stain) {
    measure.stain = stain;
    measure.stain_threshold = found.by_stain->threshold;
    measure.divisor = found.frame.divisor;
    measure.core_radius = found.by_stain->core_radius;
  } else {
    measure.working = &working;
    measure.luma_threshold = found.by_threshold ? found.by_threshold->threshold : 0;
  }
  return measure;
}

TissueMeasure place_tissue(const StainImage& stain, int32_t threshold, uint32_t divisor) {
  TissueMeasure measure;
  // core_radius stays 0, so each circle follows its own place's size.
  measure.stain = &stain;
  measure.stain_threshold = threshold;
  measure.divisor = divisor;
  return measure;
}

}  // namespace tmacut
