#pragma once
#include <cstdint>

#include "common/geometry.hpp"
#include "detection/core_centres.hpp"
#include "detection/measure_cores.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// What detection finds on one working image.
struct CoreDetection {
  Frame frame;  // of the working image the centres lie in
  uint8_t threshold = 0;
  uint32_t region_count = 0;
  CoreMeasurement measurement;
  CoreCentres cores;
};

// Threshold, labelling, core measurement and centres, in that order. The label
// map and the regions are released before it returns. Reports a failure where
// a step cannot go on.
CoreDetection detect_cores(const WorkingImage& working);

}  // namespace tmacut
