#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/geometry.hpp"
#include "detection/core_centres.hpp"
#include "detection/measure_cores.hpp"
#include "detection/region_geometry.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// What detection finds on one working image, whichever detection found it:
// the frame the centres lie in, the regions (or tissue patches) seen, the
// core size limit every cell's side is scaled from, and the cores; then each
// detection's own figures, for the caption and for measuring cells alike.
struct CoreDetection {
  Frame frame;  // of the working image the centres lie in
  uint32_t region_count = 0;
  uint32_t core_size_limit = 0;  // in working-image pixels
  CoreCentres cores;
  // Set when the cores were found by the luma threshold (detect_cores):
  // the threshold and the band of core-sized areas it gave.
  struct ByThreshold {
    uint8_t threshold = 0;
    CoreMeasurement measurement;
  };
  std::optional<ByThreshold> by_threshold;
  // Set when the cores were found by their stain (detect_cores_by_stain):
  // how tissue is told from background there, for measuring cells alike.
  struct ByStain {
    std::array<uint8_t, 3> background{255, 255, 255};
    int32_t threshold = 0;  // stain, thousandths of the background
    float core_radius = 0;  // working pixels
    float spacing = 0;      // working pixels
    // Each core's area (working pixels, holes filled), in the order of the
    // centres.
    std::vector<uint32_t> core_areas;
  };
  std::optional<ByStain> by_stain;
};

// What a map of the slide shows of detection, kept even when a later step
// fails: each region's box and area, and the band of core-sized areas.
struct DetectionSketch {
  struct RegionBox {
    BoundingBox box;
    uint32_t area = 0;
  };
  std::optional<uint8_t> threshold;
  bool by_stain = false;  // the regions are the stain detection's tissue patches
  std::vector<RegionBox> regions;
  std::optional<CoreMeasurement> measurement;
};

// Threshold, regions (runs of dark pixels joined across rows, with no label
// map), core measurement and centres, in that order. Reports a failure where
// a step cannot go on; with `sketch`, what was found up to there is in it.
CoreDetection detect_cores(const WorkingImage& working, DetectionSketch* sketch = nullptr);

}  // namespace tmacut
