/*
 * Writes cell records out as text, one format for spreadsheets and one for slide viewers. Both
 * multiply the records' whole pixels by `scale` and print them through coordinate_text, so a
 * square has the same numbers in either.
 */
#include "map/cell_tables.hpp"

#include <cmath>
#include <cstdio>

namespace tmacut {

std::string coordinate_text(double value) {
  char text[64];
  // Whole values print bare and others with exactly three decimals: 12 gives "12", 12.5 gives
  // "12.500". From 1e15 up, whole values take the decimal form too.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.3f", value);
  }
  return text;
}

std::string cells_tsv(const std::vector<CellRecord>& cells, double scale) {
  std::string out = "name\trow\tcolumn\tstatus\tcentre_x\tcentre_y\tleft\ttop\tside\n";
  for (const CellRecord& cell : cells) {
    // Appended piece by piece: a long chain of + trips a false warning in GCC 12.
    out += cell.name;
    out += '\t';
    out += cell.row;
    out += '\t';
    out += std::to_string(cell.column);
    out += cell.estimated ? "\testimated" : "\tdetected";
    // The order here must follow the header's last five columns. The side is scaled like the
    // positions.
    for (const double value : {static_cast<double>(cell.centre_x),
                               static_cast<double>(cell.centre_y), static_cast<double>(cell.left),
                               static_cast<double>(cell.top), static_cast<double>(cell.side)}) {
      out += '\t';
      out += coordinate_text(value * scale);
    }
    out += "\n";
  }
  return out;
}

std::string cells_geojson(const std::vector<CellRecord>& cells, double scale) {
  std::string out = "{\"type\": \"FeatureCollection\", \"features\": [";
  for (size_t k = 0; k < cells.size(); ++k) {
    const CellRecord& cell = cells[k];
    const std::string x0 = coordinate_text(static_cast<double>(cell.left) * scale);
    const std::string y0 = coordinate_text(static_cast<double>(cell.top) * scale);
    // The far corner is summed in pixels and then scaled: left 10, side 5 and scale 2.5 give 25
    // and 37.500.
    const std::string x1 = coordinate_text(static_cast<double>(cell.left + cell.side) * scale);
    const std::string y1 = coordinate_text(static_cast<double>(cell.top + cell.side) * scale);
    // The comma goes before each feature but the first, so none trails and an empty list still
    // closes as valid JSON.
    out += k == 0 ? "\n" : ",\n";
    // Five points for four corners: GeoJSON wants a polygon's ring to end on the point it began
    // with.
    out += "  {\"type\": \"Feature\", \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[" +
           x0 + ", " + y0 + "], [" + x1 + ", " + y0 + "], [" + x1 + ", " + y1 + "], [" + x0 + ", " +
           y1 + "], [" + x0 + ", " + y0 +
           "]]]}, \"properties\": {\"objectType\": \"annotation\", \"name\": \"" + cell.name +
           "\", \"classification\": {\"name\": \"" + (cell.estimated ? "Estimated" : "Detected") +
           "\"}}}";
  }
  out += "\n]}\n";
  return out;
}

}  // namespace tmacut
