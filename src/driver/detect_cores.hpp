#pragma once
#include <cstdint>

#include "detection/core_centres.hpp"
#include "detection/measure_cores.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// What detection finds on one decoded image, in working-image pixels.
struct CoreDetection {
  uint32_t divisor = 0;
  uint32_t width = 0, height = 0;  // of the working image
  uint8_t threshold = 0;
  uint32_t region_count = 0;
  CoreMeasurement measurement;
  CoreCentres cores;
};

// Reduction, threshold, labelling, core measurement and centres. The working
// image and the regions are released before it returns. Ends the run through
// failure_stop where a stage cannot go on.
CoreDetection detect_cores(const DecodedImage& decoded);

}  // namespace tmacut
