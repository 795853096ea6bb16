#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grid/place_tissue.hpp"
#include "grid/slide_layout.hpp"
#include "measures/core_assessment.hpp"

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

// The layout's places as cells, in its writing order, each with the tissue
// share `measure` gives it.
std::vector<CellRecord> cell_records(const SlideLayout& layout, const TissueMeasure& measure);

}  // namespace tmacut
