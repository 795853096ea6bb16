#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "records/cell_records.hpp"

namespace tmacut {

// How the tables give coordinates: multiplied by `scale` (1 for the PNG's own
// pixels; a pyramid level's downsample for level-0 pixels of the scan), and
// the size of such a pixel in micrometres where the slide says (0: unknown).
struct TableScale {
  double scale = 1;
  double um_per_pixel = 0;
};

// The scale of a slide's tables: `scale` table units per pixel of the
// decoded slide, and the size of a table unit from the slide's pixels per
// metre (0: unknown). No slide scanner gives pixels coarser than 50 um: such
// a resolution (72 dpi, 352.7 um, most programs' default) is a placeholder,
// and is taken as unknown.
TableScale table_scale(double scale, uint32_t pixels_per_metre);

// Whether a resolution, in pixels per metre of an image `scale` times
// coarser than the slide's finest, is such a placeholder.
bool placeholder_resolution(uint32_t pixels_per_metre, double scale = 1);

// A cell's place as the tables and Python give it: its name, row letters,
// column from 1, status, and its centre (to the pixel, as the squares are)
// and square, times `scale`.
struct TableCell {
  std::string name, row;
  uint32_t column = 1;
  const char* status = "detected";  // or "estimated"
  double centre_x = 0, centre_y = 0, left = 0, top = 0, side = 0;
};
TableCell table_cell(const CellRecord& cell, double scale);

// The cells as a tab-separated table: a header, then one line per cell with
// name, row, column, status (detected or estimated), centre_x, centre_y,
// left, top, side, tissue (the share 0 to 1, four decimals), case_id (from
// the array map, else empty), um_per_pixel (empty where unknown) and file
// (the cell's file name, "<stem>_<name><extension>", as a table field:
// control characters as spaces, a leading apostrophe where it starts like a
// formula).
std::string cells_tsv(const std::vector<CellRecord>& cells, const TableScale& scale,
                      const std::string& stem, const std::string& extension = ".png");

// A case ID or a file name as it may stand in a table field: tabs, line
// breaks and other control characters become spaces, bytes that are not
// UTF-8 U+FFFD (the table is UTF-8 whatever a slide's name holds).
std::string table_field(std::string_view text);

// A case ID as a spreadsheet may show it without running it: one that starts
// like a formula (=, +, -, @, a tab or a carriage return) gets a leading
// apostrophe, as OWASP's rule against CSV injection says. Used for the TSV's
// case_id column and the page; the GeoJSON and .qptma, read by QuPath, keep
// the ID as given, and the TSV's file column holds the file's own name.
std::string spreadsheet_safe(std::string_view text);

// A table cells_tsv wrote, read back: its cells (names, grid places, status,
// tissue and case IDs), or why the text is not such a table (with the line).
// Every line is checked: a table from elsewhere is refused, not shown. A table
// of an earlier version, without the file column, is read too.
struct TsvCells {
  std::vector<CellRecord> cells;
  std::string cell_extension = ".png";  // ".ome.tif" when its file column names OME-TIFF cells
};
Expected<TsvCells> read_cells_tsv(std::string_view text);

// A coordinate as text: an integer where it is one, else up to three decimals.
std::string coordinate_text(double value);

}  // namespace tmacut
