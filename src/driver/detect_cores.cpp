/*
 * Runs the detection stages in a fixed order, each working on what the one before produced, and
 * gathers their results in one CoreDetection.
 */
#include "driver/detect_cores.hpp"

#include "detection/collect_regions.hpp"
#include "detection/label_regions.hpp"
#include "preparation/make_working_image.hpp"
#include "preparation/scale_divisor.hpp"
#include "preparation/select_threshold.hpp"

namespace tmacut {

CoreDetection detect_cores(const DecodedImage& decoded) {
  CoreDetection detection;
  detection.divisor = scale_divisor(decoded.width, decoded.height);
  const WorkingImage working = make_working_image(decoded, detection.divisor);
  detection.width = working.width;
  detection.height = working.height;
  detection.threshold = select_threshold(working);
  // Labels with the threshold stored in the result, so the reported value is the one the regions
  // were made with.
  const LabelImage labels = label_regions(working, detection.threshold);
  detection.region_count = labels.region_count;
  const std::vector<Region> regions = collect_regions(labels);
  detection.measurement = measure_cores(regions, detection.width);
  // Takes the measurement just stored, so measure_cores has to run first.
  detection.cores = find_core_centres(regions, detection.measurement, detection.width);
  return detection;
}

}  // namespace tmacut
