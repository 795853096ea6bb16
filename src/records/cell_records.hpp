#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "detection/detect_cores.hpp"
#include "detection/stain_image.hpp"
#include "grid/lay_out_grid.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// One written cell as a viewer needs it: its grid place, whether a core was
// found there, and where tmacut cuts it, in full-resolution pixels (left and
// top may be negative where the square reaches past the edge). The place is
// kept as numbers; its name is made from them where it is written.
struct CellRecord {
  uint32_t row = 0;     // 0-based: 2 is row "C"
  uint32_t column = 0;  // 0-based: 11 is column 12
  bool estimated = false;
  int64_t centre_x = 0, centre_y = 0;
  int64_t left = 0, top = 0;
  uint32_t side = 0;
  // The share (0 to 1) of the cell that is tissue, by the test that found
  // the cores: the square's working-image pixels at or below the slide's
  // threshold (the exact detection), or the core's circle whose stain stands
  // out of the background (the robust detection, a given or reference grid).
  double tissue = 0;
  std::string case_id;  // from the array map, when one was given
  // The name a grid given in a file gives the place, when not its row and
  // column's (a core renamed in QuPath).
  std::string given_name;

  std::string name() const;  // "C-12", or the given name
};

// What an estimated cell holds, by its tissue share.
inline constexpr double kFaintCoreTissue = 0.02;     // at or above: a faint core
const char* estimated_kind(const CellRecord& cell);  // "faint core" or "empty"

// The cell's status word for tables and pages: "detected", or for an
// estimated cell "faint core" or "empty".
std::string cell_status_text(const CellRecord& cell);

// The cells tmacut writes for this grid, in its writing order, with the tissue
// share of each square in `working` (the image detection ran on); for cores
// found by stain, the share of each core's circle in `stain`, the slide's
// stain as that detection measured it (null for the exact detection).
std::vector<CellRecord> cell_records(const GridLayout& grid, const CoreDetection& found,
                                     const WorkingImage& working,
                                     const StainImage* stain = nullptr);

}  // namespace tmacut
