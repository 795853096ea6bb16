#pragma once
#include <string>
#include <vector>

#include "map/slide_map.hpp"

namespace tmacut {

// One slide's entry on the batch page.
struct ReportedSlide {
  std::string path, stem, failure;
  std::string map_file;  // the SVG, relative to the page
  std::string figures;   // one line of the slide's numbers
  std::vector<CellRecord> cells;
  std::string cells_folder;        // where the cell images are, relative to the page
  std::vector<bool> cell_present;  // per cell: is its image there
};

// index.html for the batch: each slide's map and figures, and a gallery of its
// cell images (linked, loaded lazily, marked missing where absent); slides
// that could not be cut are listed with their reason. Static and
// self-contained: no script, nothing from elsewhere.
std::string batch_report_html(const std::vector<ReportedSlide>& slides);

}  // namespace tmacut
