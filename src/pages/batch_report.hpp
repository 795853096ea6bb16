#pragma once
#include <optional>
#include <string>
#include <vector>

#include "map/slide_map.hpp"

namespace tmacut {

// One slide's entry on the batch page.
struct ReportedSlide {
  std::string path, stem;
  std::string failure;                      // the report, empty when the slide was cut
  std::optional<FailureKind> failure_kind;  // its kind, where known
  std::string reason;                       // the failure in plain words
  std::vector<std::string> checks;          // why a cut slide needs a look, as codes
  std::string no_grid;                      // why detection found no grid ("blank", ...), as a code
  std::string map_file;                     // the SVG, relative to the page; empty when absent
  std::string sheet_file;             // the contact sheet, relative to the page; empty when absent
  std::vector<std::string> figures;   // the caption's lines
  std::vector<std::string> warnings;  // what the run warns of
  std::vector<CellRecord> cells;
  uint32_t rows = 0, columns = 0;       // of the grid; from the cells where not known
  std::string cells_folder;             // where the cell images are, relative to the page
  std::vector<bool> cell_present;       // per cell: is its image there
  std::string cell_extension = ".png";  // of the cells' files (".ome.tif" for OME-TIFF cells)
  // Not cut this time, and the slide's earlier cells, map and record were
  // left as they were.
  bool kept_earlier = false;
};

// index.html for the batch: a summary table first (one row per slide: grid,
// detected, estimated, faint and empty places, cells present against
// expected, status; slides not cut and slides with cells missing first),
// then each slide: its failure once in plain words with the figures behind
// a <details>, its cells laid out as its array (row letters, column numbers,
// one contact sheet under links to the full cells, estimated places dashed,
// missing files marked, case IDs), and a link to its map. Static,
// script-free and offline; the sheets load lazily.
std::string batch_report_html(const std::vector<ReportedSlide>& slides);

}  // namespace tmacut
