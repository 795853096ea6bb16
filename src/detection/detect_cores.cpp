#include "detection/detect_cores.hpp"

#include "common/failure.hpp"
#include "detection/region_geometry.hpp"
#include "detection/regions.hpp"
#include "preparation/select_threshold.hpp"

namespace tmacut {

CoreDetection detect_cores(const WorkingImage& working, DetectionSketch* sketch) {
  CoreDetection detection;
  detection.frame = working.frame();
  const uint8_t threshold = select_threshold(working);
  const std::vector<Region> regions = find_regions(working, threshold);
  detection.region_count = static_cast<uint32_t>(regions.size());
  if (sketch != nullptr) {
    sketch->threshold = threshold;
    for (const Region& region : regions)
      sketch->regions.push_back({bounding_box(region), region.area()});
  }
  // A slide thinner than its reduction has no working pixels to look at
  // (its threshold and regions are kept, as found).
  if (working.width == 0 || working.height == 0) cannot_process(FailureCause::too_thin);
  const CoreMeasurement measurement = measure_cores(regions);
  if (sketch != nullptr) sketch->measurement = measurement;
  detection.by_threshold = CoreDetection::ByThreshold{threshold, measurement};
  detection.core_size_limit = measurement.core_size_limit;
  detection.cores = find_core_centres(regions, measurement);
  return detection;
}

}  // namespace tmacut
