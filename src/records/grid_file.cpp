/*
 * Turns the text of a TMA grid into a GridFile, whichever of two formats it comes in. A first line
 * that starts like a cell table's header sends the text to the table reader, which ends in the
 * same conversion that serves cells already in memory; other text is parsed as .qptma. The first
 * problem found ends the reading and comes back as an error text in place of a grid. Unique names
 * are checked last, on the finished grid, so that one check covers both formats. Rows and columns
 * count from 0 throughout.
 */
#include "records/grid_file.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "common/number_text.hpp"
#include "common/text_lines.hpp"
#include "export/cell_file_name.hpp"
#include "records/cell_records.hpp"
#include "records/cell_tables.hpp"

namespace tmacut {

namespace {

// No real array comes near these: they keep a file from making a grid of
// millions of places (and a page and files to match).
constexpr uint64_t kMostRows = 1000, kMostColumns = 1000, kMostPlaces = 100000;
// Repeats the three figures above in words, so a changed limit has to be changed here as well.
const std::string kLimits = "at most 1000 rows, 1000 columns and 100000 places";

// Fields are split on tabs; spaces and a line's carriage return around them go.
constexpr std::string_view kBlanks = " \r";

// `line` counts from 1: callers that hold an index from 0 add 1 first.
Unexpected<std::string> failed(size_t line, const std::string& why) {
  return unexpected("line " + std::to_string(line) + ": " + why);
}

// A .qptma: free lines (QuPath writes the image's path and name) until the
// grid's width and height, then a header naming the columns, then one line
// per place, row by row.
Expected<GridFile> read_qptma(const std::vector<std::string>& lines) {
  GridFile grid;
  size_t k = 0;
  std::optional<uint64_t> width, height;
  // Width and height may come in either order. The loop stops just after the line that completes
  // the pair, with `k` at the line that must be the header.
  for (; k < lines.size() && !(width && height); ++k) {
    for (const auto& [key, value] :
         {std::pair{"TMA grid width:", &width}, std::pair{"TMA grid height:", &height}}) {
      if (!lines[k].starts_with(key)) continue;
      *value =
          whole_number(trimmed(lines[k].substr(std::string_view(key).size()), kBlanks), UINT32_MAX);
      if (!*value || **value == 0) return failed(k + 1, "the grid's size is not a number from 1");
    }
  }
  if (!width || !height) return failed(lines.size(), "no \"TMA grid width:\" and height");
  // The product is tested too: 1000 rows by 1000 columns pass the side limits but not this one,
  // while 1000 by 100 just pass. `k` is already one past the last line read, which makes it that
  // line's number from 1.
  if (*width > kMostColumns || *height > kMostRows || *width * *height > kMostPlaces)
    return failed(k, "more places than an array holds (" + kLimits + ")");
  grid.columns = static_cast<uint32_t>(*width);
  grid.rows = static_cast<uint32_t>(*height);
  if (k >= lines.size()) return failed(k, "no header line after the grid's size");
  const std::vector<std::string_view> header = split_fields(lines[k], '\t');
  // Gives -1 for a column the header lacks; `field` below turns that into an empty text, so
  // optional columns need no test of their own.
  const auto column_of = [&](const char* name) -> std::ptrdiff_t {
    const auto at = std::find(header.begin(), header.end(), name);
    return at == header.end() ? -1 : at - header.begin();
  };
  const std::ptrdiff_t name_at = column_of("Core name"), x_at = column_of("X"),
                       y_at = column_of("Y"), w_at = column_of("Width"), h_at = column_of("Height"),
                       present_at = column_of("Present");
  std::ptrdiff_t id_at = column_of("Case ID");
  if (id_at < 0) id_at = column_of("Unique ID");  // QuPath 0.3's name
  if (x_at < 0 || y_at < 0 || w_at < 0 || h_at < 0)
    return failed(k + 1, "the header names no X, Y, Width and Height");
  const size_t header_line = ++k;
  for (; k < lines.size(); ++k) {
    // Blank lines take up no place. A line of tabs alone is not blank, as kBlanks holds no tab,
    // and does count as one.
    if (trimmed(lines[k], kBlanks).empty()) continue;
    const size_t index = grid.places.size();
    if (index >= *width * *height)
      return failed(k + 1, "more places than the grid's " + std::to_string(*width * *height));
    const std::vector<std::string_view> fields = split_fields(lines[k], '\t');
    // A line shorter than the header gives empty fields at its end instead of reading past them.
    const auto field = [&](std::ptrdiff_t at) {
      return at >= 0 && static_cast<size_t>(at) < fields.size() ? trimmed(fields[at], kBlanks) : "";
    };
    GridPlace place;
    // The place follows from the order of the lines, not from the core's name: in a grid 12 wide,
    // index 25 is row 2, column 1.
    place.row = static_cast<uint32_t>(index / *width);
    place.column = static_cast<uint32_t>(index % *width);
    place.name = name_at >= 0 ? field(name_at) : cell_name(place.row, place.column);
    if (!is_plain_cell_name(place.name))
      return failed(k + 1, "the core name is not letters, digits, '.', '_' or '-'");
    const std::string x = field(x_at), y = field(y_at), w = field(w_at), h = field(h_at);
    // Only all four bounds empty mean a missing core; a line with just some of them goes on to the
    // number check.
    if (x.empty() && y.empty() && w.empty() && h.empty()) {
      place.present = false;  // a place QuPath keeps without a core's outline
    } else {
      const std::optional<double> values[4] = {decimal_number(x), decimal_number(y),
                                               decimal_number(w), decimal_number(h)};
      for (const auto& value : values)
        if (!value || std::fabs(*value) > 1e9) return failed(k + 1, "a bound is not a number");
      if (*values[2] <= 0 || *values[3] <= 0)
        return failed(k + 1, "the width or height is not above 0");
      place.has_bounds = true;
      place.left = *values[0];
      place.top = *values[1];
      place.width = *values[2];
      place.height = *values[3];
      // Without a Present column, a place with bounds counts as present. With one, an empty field
      // is refused, since it is neither word; case does not matter.
      const std::string present = ascii_lowercase(field(present_at));
      if (present_at >= 0 && present != "true" && present != "false")
        return failed(k + 1, "Present is neither true nor false");
      place.present = present_at < 0 || present == "true";
    }
    place.case_id = field(id_at);
    grid.places.push_back(std::move(place));
  }
  // Too many places were refused inside the loop, so this catches a file that ends early.
  if (grid.places.size() != *width * *height)
    return failed(std::max(k, header_line), "the grid has " + std::to_string(*width * *height) +
                                                " places, the file " +
                                                std::to_string(grid.places.size()));
  return grid;
}

Expected<GridFile> read_table(std::string_view text) {
  const Expected<TsvCells> read = read_cells_tsv(text);
  if (!read) return unexpected(read.error());
  const TsvCells& table = *read;
  if (table.cells.empty()) return failed(1, "the table holds no cell");
  if (table.cells.size() > kMostPlaces)
    return failed(kMostPlaces + 2, "more places than an array holds (" + kLimits + ")");
  // Two cells may have different names and still claim one place, which the later check on names
  // would not notice.
  std::set<std::pair<uint32_t, uint32_t>> taken;
  for (size_t k = 0; k < table.cells.size(); ++k) {
    const CellRecord& cell = table.cells[k];
    if (cell.row >= kMostRows || cell.column >= kMostColumns)
      return failed(k + 2, "the place " + cell_name(cell.row, cell.column) +
                               " lies past what an array holds (" + kLimits + ")");
    if (!taken.insert({cell.row, cell.column}).second)
      return failed(k + 2, "a second cell at " + cell_name(cell.row, cell.column));
  }
  return grid_of_cells(table.cells, 1.0);
}

}  // namespace

// The grid grows to the furthest cell: one at row 7 makes it at least 8 rows. Places keep the
// order of `cells`, and a position without a cell gets no entry, whereas a .qptma has a line for
// each position.
GridFile grid_of_cells(const std::vector<CellRecord>& cells, double scale) {
  GridFile grid;
  for (const CellRecord& cell : cells) {
    GridPlace place;
    place.name = cell.name();
    place.row = cell.row;
    place.column = cell.column;
    place.has_bounds = true;
    place.left = static_cast<double>(cell.square.left) * scale;
    place.top = static_cast<double>(cell.square.top) * scale;
    place.width = place.height = cell.square.side * scale;
    // Both conditions are needed to call a place missing: a detected cell stays present however
    // little tissue it holds. A missing place keeps its bounds here.
    place.present = !(cell.estimated && cell.tissue < kFaintCoreTissue);
    place.case_id = cell.case_id;
    grid.rows = std::max(grid.rows, cell.row + 1);
    grid.columns = std::max(grid.columns, cell.column + 1);
    grid.places.push_back(std::move(place));
  }
  return grid;
}

Expected<GridFile> read_grid_file(std::string_view text) {
  const std::vector<std::string> lines = text_lines(text);
  // Only the first three column names decide, so a table with or without the later file column
  // goes the same way. Empty text falls to read_qptma, which refuses it for want of a size.
  const bool table = !lines.empty() && lines.front().starts_with("name\trow\tcolumn\t");
  Expected<GridFile> grid = table ? read_table(text) : read_qptma(lines);
  if (!grid) return grid;
  std::set<std::string> names;
  for (const GridPlace& place : grid->places) {
    if (!names.insert(place.name).second)
      return unexpected("the name " + place.name + " is given to two places");
  }
  return grid;
}

// Judges by the extension alone, in any case, without opening the file.
bool is_grid_file_name(const std::string& path) {
  const std::string extension = ascii_lowercase(std::filesystem::path(path).extension().string());
  return extension == ".qptma" || extension == ".tsv";
}

}  // namespace tmacut
