#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "detection/detect_cores.hpp"
#include "detection/stain_image.hpp"
#include "grid/slide_layout.hpp"
#include "measures/core_assessment.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// One written cell as a viewer needs it: its place in the grid, which keeps
// its name as row and column numbers (made into a name where it is written)
// and where tmacut cuts it, in full-resolution pixels (the square's left and
// top may be negative where it reaches past the edge), and how much of it is
// tissue.
struct CellRecord : Place {
  // The share (0 to 1) of the cell that is tissue, by the test that found
  // the cores: the square's working-image pixels at or below the slide's
  // threshold (the exact detection), or the core's circle whose stain stands
  // out of the background (the robust detection, a given or reference grid).
  double tissue = 0;
  // The core's QC flags and stain measures, where they were asked for.
  std::optional<CoreAssessment> assessment;
};

// What an estimated cell holds, by its tissue share.
inline constexpr double kFaintCoreTissue = 0.02;     // at or above: a faint core
const char* estimated_kind(const CellRecord& cell);  // "faint core" or "empty"

// The cell's status word for tables and pages: "detected", or for an
// estimated cell "faint core" or "empty".
std::string cell_status_text(const CellRecord& cell);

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

// The layout's places as cells, in its writing order, each with the tissue
// share `measure` gives it.
std::vector<CellRecord> cell_records(const SlideLayout& layout, const TissueMeasure& measure);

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
