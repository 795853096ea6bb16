#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "detection/detect_cores.hpp"
#include "grid/lay_out_grid.hpp"
#include "map/cell_records.hpp"

namespace tmacut {

// Everything a map shows of one slide: what tmacut finds on it, through the
// same stage functions, and why it stops where it does.
struct SlideMap {
  std::string path, stem;
  std::string failure;                 // empty when the slide can be cut
  uint32_t width = 0, height = 0;      // of the slide, 0 when it could not be decoded
  std::vector<uint8_t> thumbnail_png;  // the slide reduced to at most 2000 pixels a side
  DetectionSketch sketch;
  std::optional<CoreDetection> found;
  std::optional<GridLayout> grid;
  std::vector<CellRecord> cells;  // as tmacut writes them

  bool processed() const { return failure.empty(); }
};

// Runs decoding, detection and the grid on the slide at `path`; a failure is
// kept in the result, with whatever was found before it.
SlideMap map_slide(const std::string& path, const std::string& stem);

// The map as a self-contained SVG in full-resolution coordinates: the slide,
// every cell's square labelled with its name (detected solid, estimated
// dashed), and a caption with the figures; for a slide that cannot be cut, the
// regions found (core-sized ones marked) and the reason.
std::string slide_map_svg(const SlideMap& map);

// The map's caption: the grid size, detected and estimated counts, divisor,
// threshold, region count, core size limit and spacing ratio; or the reason
// the slide was not cut and what was found.
std::vector<std::string> map_caption(const SlideMap& map);

}  // namespace tmacut
