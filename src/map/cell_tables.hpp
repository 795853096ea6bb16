#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "map/cell_records.hpp"

namespace tmacut {

// The cells as a tab-separated table: a header, then one line per cell with
// name, row, column, status (detected or estimated), centre_x, centre_y,
// left, top and side. Coordinates are multiplied by `scale` (1 for the PNG's
// own pixels; a pyramid level's downsample for level-0 pixels of the scan).
std::string cells_tsv(const std::vector<CellRecord>& cells, double scale);

// The cells' squares as a GeoJSON FeatureCollection of polygons, in the same
// coordinates, each with the properties slide viewers import as annotations:
// objectType "annotation", name, and classification "Detected" or "Estimated".
std::string cells_geojson(const std::vector<CellRecord>& cells, double scale);

// A table cells_tsv wrote, read back: its cells (names, grid places and
// squares), or why the text is not such a table (`error`, then no cells).
// Every line is checked: a table from elsewhere is refused, not shown.
struct TsvCells {
  std::vector<CellRecord> cells;
  std::string error;
};
TsvCells read_cells_tsv(std::string_view text);

// The lines of a text, without their line breaks; a final line break ends
// the last line rather than starting an empty one.
std::vector<std::string> text_lines(std::string_view text);

// A coordinate as text: an integer where it is one, else up to three decimals.
std::string coordinate_text(double value);

}  // namespace tmacut
