#include "detection/detect_cores.hpp"

#include "detection/regions.hpp"
#include "preparation/select_threshold.hpp"

namespace tmacut {

CoreDetection detect_cores(const WorkingImage& working) {
  CoreDetection detection;
  detection.frame = working.frame();
  detection.threshold = select_threshold(working);
  const std::vector<Region> regions = find_regions(working, detection.threshold);
  detection.region_count = static_cast<uint32_t>(regions.size());
  detection.measurement = measure_cores(regions, working.width);
  detection.cores = find_core_centres(regions, detection.measurement, working.width);
  return detection;
}

}  // namespace tmacut
