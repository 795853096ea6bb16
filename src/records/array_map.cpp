/*
 * Reads a table of case names by array place, gives those names to the cells of a grid, and tells
 * whether table and grid agree. The first field of the first filled line picks one of three
 * layouts: a list by block, a plain list, or a grid with column numbers on top. The first fills
 * map.blocks, the other two map.cases, and reading stops at the first error with its line number.
 * Applying and comparing use map.cases only; places count from 0 inside and from 1 in the text.
 */
#include "records/array_map.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "common/number_text.hpp"
#include "common/text_lines.hpp"
#include "export/cell_file_name.hpp"
#include "records/cell_tables.hpp"

namespace tmacut {

namespace {

// Rows and columns beyond this are no array a slide holds.
constexpr uint32_t kMaxPlaces = 10000;

// The fields of one CSV line: quoted fields may hold the separator and
// doubled quotes.
std::vector<std::string> fields_of(std::string_view line, char separator) {
  // Starting with one empty field keeps fields.back() valid and gives even an empty line a field
  // 0, which the header checks rely on.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quoted) {
      // Inside quotes a doubled quote stands for one: "a ""b""" gives a "b". The extra step skips
      // the second quote so that it does not close the field.
      if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
        fields.back() += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"' && fields.back().empty()) {
      quoted = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A number from 1 to kMaxPlaces, counted from 0.
std::optional<uint32_t> place_number(const std::string& text) {
  // Refusing a leading 0 rules out 0 itself, for which the - 1 below would wrap around, and also
  // forms such as 01.
  if (text.empty() || text.front() == '0') return std::nullopt;
  const std::optional<uint64_t> value = whole_number(text, kMaxPlaces);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value - 1);
}

// Row letters (A, B, .. Z, AA, ..) or a row number, counted from 0.
std::optional<uint32_t> row_place(const std::string& text) {
  if (const std::optional<uint32_t> number = place_number(text)) return number;
  // Three letters already reach 26 + 676 + 17576 = 18278 rows, so the check against kMaxPlaces
  // below is still needed.
  if (text.size() > 3) return std::nullopt;
  std::string upper = text;
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  const std::optional<uint32_t> row = row_index(upper);
  if (!row || *row >= kMaxPlaces) return std::nullopt;
  return row;
}

// A line that holds something, with its number in the text counted from 1, so that messages stay
// right after blank lines are dropped.
struct Line {
  size_t number;
  std::vector<std::string> fields;
};

}  // namespace

Expected<ArrayMap> read_array_map(std::string_view text) {
  ArrayMap map;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a spreadsheet's byte order mark
  const std::vector<std::string> raw = text_lines(text);
  std::vector<Line> lines;
  // The first raw line decides for the whole text: one tab in it makes every line tab-separated,
  // and commas are then plain characters.
  const char separator = !raw.empty() && raw.front().find('\t') != std::string::npos ? '\t' : ',';
  for (size_t k = 0; k < raw.size(); ++k) {
    std::vector<std::string> fields = fields_of(raw[k], separator);
    for (std::string& field : fields) field = trimmed(field, " \t\r");
    // Lines of separators alone, such as ",,,", are dropped like blank ones.
    if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); }))
      continue;
    lines.push_back({k + 1, std::move(fields)});
  }
  const auto fail = [](size_t line, const std::string& why) {
    return unexpected("line " + std::to_string(line) + ": " + why);
  };
  if (lines.empty()) return fail(1, "there is no header line");
  // False only for a place already filled. A place without a case neither counts as taken nor
  // enlarges the map, so cases at (0, 0) and (2, 4) alone give 3 x 5.
  const auto add = [&](uint32_t row, uint32_t column, const std::string& case_id) {
    if (case_id.empty()) return true;
    map.rows = std::max(map.rows, row + 1);
    map.columns = std::max(map.columns, column + 1);
    return map.cases.emplace(std::pair{row, column}, table_field(case_id)).second;
  };
  const std::vector<std::string>& header = lines.front().fields;
  if (ascii_lowercase(header[0]) == "block") {
    if (header.size() < 4 || ascii_lowercase(header[1]) != "row" ||
        (ascii_lowercase(header[2]) != "column" && ascii_lowercase(header[2]) != "col"))
      return fail(lines.front().number,
                  "a list by block's header is \"block, row, column, case_id\"");
    for (size_t k = 1; k < lines.size(); ++k) {
      const Line& line = lines[k];
      if (line.fields.size() < 3)
        return fail(line.number, "a place needs a block, a row and a column");
      const std::optional<uint32_t> block = place_number(line.fields[0]);
      const std::optional<uint32_t> row = row_place(line.fields[1]);
      const std::optional<uint32_t> column = place_number(line.fields[2]);
      // The place is checked before an empty case is skipped, so a malformed place is an error
      // even where no case is named.
      if (!block) return fail(line.number, "the block is not a number from 1");
      if (!row) return fail(line.number, "the row is neither letters nor a number from 1");
      if (!column) return fail(line.number, "the column is not a number from 1");
      const std::string case_id = line.fields.size() > 3 ? line.fields[3] : "";
      if (case_id.empty()) continue;
      // Blocks may come in any order and be interleaved, so each line looks its block up; the
      // number is stored as written, from 1.
      auto at = std::find_if(map.blocks.begin(), map.blocks.end(),
                             [&](const ArrayMap::Block& b) { return b.number == *block + 1; });
      if (at == map.blocks.end()) at = map.blocks.insert(map.blocks.end(), {*block + 1, {}, 0, 0});
      at->rows = std::max(at->rows, *row + 1);
      at->columns = std::max(at->columns, *column + 1);
      // Places are unique within a block only; the same row and column may occur again in another
      // block.
      if (!at->cases.emplace(std::pair{*row, *column}, table_field(case_id)).second)
        return fail(line.number, "this place is named twice");
    }
    if (map.blocks.empty()) return fail(lines.front().number, "it names no case");
    std::sort(
        map.blocks.begin(), map.blocks.end(),
        [](const ArrayMap::Block& a, const ArrayMap::Block& b) { return a.number < b.number; });
    return map;
  }
  if (ascii_lowercase(header[0]) == "row") {
    if (header.size() < 3 ||
        (ascii_lowercase(header[1]) != "column" && ascii_lowercase(header[1]) != "col"))
      return fail(lines.front().number, "a list's header is \"row, column, case_id\"");
    for (size_t k = 1; k < lines.size(); ++k) {
      const Line& line = lines[k];
      if (line.fields.size() < 2) return fail(line.number, "a place needs a row and a column");
      const std::optional<uint32_t> row = row_place(line.fields[0]);
      const std::optional<uint32_t> column = place_number(line.fields[1]);
      if (!row) return fail(line.number, "the row is neither letters nor a number from 1");
      if (!column) return fail(line.number, "the column is not a number from 1");
      const std::string case_id = line.fields.size() > 2 ? line.fields[2] : "";
      if (!add(*row, *column, case_id)) return fail(line.number, "this place is named twice");
    }
  } else {
    // Anything else must be a grid, whose top left field is empty because the row names stand
    // below it.
    if (!header[0].empty())
      return fail(lines.front().number,
                  "the first line is neither a list's header \"row, column, case_id\" nor a "
                  "grid's header of column numbers after an empty field");
    std::vector<uint32_t> columns;
    for (size_t k = 1; k < header.size(); ++k) {
      // One empty heading at the end of the line is let through; an empty one further left fails
      // as not a number.
      if (header[k].empty() && k + 1 == header.size()) break;
      const std::optional<uint32_t> column = place_number(header[k]);
      if (!column) return fail(lines.front().number, "a column heading is not a number from 1");
      if (std::find(columns.begin(), columns.end(), *column) != columns.end())
        return fail(lines.front().number, "column " + header[k] + " is headed twice");
      columns.push_back(*column);
    }
    std::set<uint32_t> rows_seen;
    for (size_t k = 1; k < lines.size(); ++k) {
      const Line& line = lines[k];
      const std::optional<uint32_t> row = row_place(line.fields[0]);
      if (!row) return fail(line.number, "the row is neither letters nor a number from 1");
      if (!rows_seen.insert(*row).second) return fail(line.number, "this row is named twice");
      if (line.fields.size() > columns.size() + 1)
        return fail(line.number, "it has more fields than the header has columns");
      // Headings need not be in order: field c belongs to the column named by heading c - 1. The
      // result of add can be ignored, since rows and headings are both unique by now and no place
      // can come twice.
      for (size_t c = 1; c < line.fields.size(); ++c) add(*row, columns[c - 1], line.fields[c]);
    }
  }
  if (map.cases.empty()) return fail(lines.front().number, "it names no case");
  return map;
}

// Map place (0, 0) lands on (first_row, first_column): with first_row 10, a cell in row 12 takes
// its case from map row 2.
void apply_array_map(const ArrayMap& map, std::vector<CellRecord>& cells, uint32_t first_row,
                     uint32_t first_column) {
  for (CellRecord& cell : cells) {
    // Cleared first, so a cell the map does not cover loses an earlier case instead of keeping it.
    cell.case_id.clear();
    // The subtraction below is unsigned and would wrap for cells before the map's first place.
    if (cell.row < first_row || cell.column < first_column) continue;
    const auto found = map.cases.find({cell.row - first_row, cell.column - first_column});
    if (found != map.cases.end()) cell.case_id = found->second;
  }
}

namespace {

// The places that hold a core found (a detected cell or a faint core).
std::set<std::pair<uint32_t, uint32_t>> places_found(const std::vector<CellRecord>& cells) {
  std::set<std::pair<uint32_t, uint32_t>> found;
  for (const CellRecord& cell : cells) {
    // An estimated cell counts as found only with enough tissue; other cells count whatever their
    // tissue.
    if (cell.estimated && cell.tissue < kFaintCoreTissue) continue;
    found.insert({cell.row, cell.column});
  }
  return found;
}

// Why the map does not fit the grid: another size, or filled places that
// disagree with the cores found at more than a tenth of the places.
std::optional<std::string> array_map_misfit(const ArrayMap& map, uint32_t rows, uint32_t columns,
                                            const std::vector<CellRecord>& cells) {
  const std::string grid = std::to_string(rows) + " x " + std::to_string(columns);
  const std::string mapped = std::to_string(map.rows) + " x " + std::to_string(map.columns);
  if (map.rows != rows || map.columns != columns) {
    // Swapped sides only add the question to the message. A square grid cannot show a turn this
    // way, which leaves it to the comparison of places below.
    const bool turned = map.rows == columns && map.columns == rows;
    return "grid is " + grid + " but the array map is " + mapped +
           (turned ? ": is the slide rotated?" : "");
  }
  const std::set<std::pair<uint32_t, uint32_t>> found = places_found(cells);
  size_t disagree = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      // Both counts are 0 or 1, so a place adds one when just one side has it, be it a case
      // without a core or a core without a case.
      disagree += map.cases.count({r, c}) != found.count({r, c});
    }
  }
  const size_t places = static_cast<size_t>(rows) * columns;
  // Exactly a tenth still fits: of 100 places, 10 may disagree and 11 may not.
  if (disagree * 10 > places) {
    return "the array map's filled places disagree with the cores found at " +
           std::to_string(disagree) + " of " + std::to_string(places) +
           " places: is the slide rotated or flipped?";
  }
  return std::nullopt;
}

}  // namespace

bool array_map_fits(const ArrayMap& map, uint32_t rows, uint32_t columns,
                    const std::vector<CellRecord>& cells) {
  return !array_map_misfit(map, rows, columns, cells);
}

std::optional<std::string> array_map_mismatch(const ArrayMap& map, uint32_t rows, uint32_t columns,
                                              const std::vector<CellRecord>& cells) {
  // Single places are named only for a map that fits as a whole, so this can report a mismatch
  // where array_map_fits says true. Cases without a core are not reported below.
  if (std::optional<std::string> misfit = array_map_misfit(map, rows, columns, cells))
    return misfit;
  const std::set<std::pair<uint32_t, uint32_t>> found = places_found(cells);
  // A core, or a faint one, where the map names no case is shown present to
  // QuPath with no case: name the places.
  std::string unnamed;
  size_t count = 0;
  for (const CellRecord& cell : cells) {
    if (!found.count({cell.row, cell.column}) || map.cases.count({cell.row, cell.column})) continue;
    // The count goes on after the tenth name, so 12 cells give ten names, an ellipsis and the
    // total 12.
    if (count++ < 10) unnamed += (unnamed.empty() ? "" : ", ") + cell.name();
  }
  if (count > 10) unnamed += ", ...";
  if (count > 0) {
    return "tissue was found at " + std::to_string(count) + (count == 1 ? " place" : " places") +
           " the array map leaves empty: " + unnamed;
  }
  return std::nullopt;
}

}  // namespace tmacut
