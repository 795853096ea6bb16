#include "records/cell_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/number_text.hpp"
#include "common/path_text.hpp"
#include "common/text_lines.hpp"
#include "export/cell_file_name.hpp"
#include "records/measure_columns.hpp"

namespace tmacut {

std::string coordinate_text(double value) {
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.3f", value);
  }
  return text;
}

namespace {

// The header of tables written before the file column, then today's.
constexpr std::string_view kTsvHeaderWithoutFile =
    "name\trow\tcolumn\tstatus\tcentre_x\tcentre_y\tleft\ttop\tside\ttissue\tcase_id\tum_per_pixel";
const std::string kTsvHeader = std::string(kTsvHeaderWithoutFile) + "\tfile";
constexpr size_t kTsvFields = 13;

bool all_of_class(std::string_view text, bool (*in_class)(char)) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!in_class(c)) return false;
  return true;
}

bool is_capital(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A coordinate as coordinate_text writes it: an optional minus, digits, and
// at most one decimal point followed by digits.
bool is_coordinate(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return all_of_class(text, is_digit);
  return all_of_class(text.substr(0, point), is_digit) &&
         all_of_class(text.substr(point + 1), is_digit);
}

// The columns of the cores' assessment, after the block's where there is one:
// qc, then each figure's.
std::string measures_header() {
  std::string header = "\tqc";
  for (const MeasureColumn& column : measure_columns()) {
    header += '\t';
    header += column.column;
  }
  return header;
}

// A multiplexed scan's channel columns, after the measures'.
std::string channel_header(size_t channel) {
  // Appended piece by piece: a chain of + trips a false warning in GCC 12.
  std::string header = "\t";
  header += channel_column(channel, false);
  header += '\t';
  header += channel_column(channel, true);
  return header;
}
std::string channels_header(size_t channels) {
  std::string header;
  for (size_t k = 0; k < channels; ++k) header += channel_header(k);
  return header;
}

// How many channels a header's rest after the measures names, in order; none
// where it is not such columns.
std::optional<size_t> header_channels(std::string_view rest) {
  size_t channels = 0;
  while (!rest.empty()) {
    const std::string next = channel_header(channels);
    if (!rest.starts_with(next)) return std::nullopt;
    rest.remove_prefix(next.size());
    ++channels;
  }
  return channels;
}

// A core's assessment read back from its columns, or why they are not one.
Expected<CoreAssessment> read_measure_fields(const std::vector<std::string_view>& fields) {
  CoreAssessment assessment;
  const std::optional<std::vector<QcFlag>> flags = read_qc_text(fields.at(0));
  if (!flags) return unexpected("the qc is neither pass nor flags joined by \",\"");
  assessment.qc.flags = *flags;
  const std::span<const MeasureColumn> columns = measure_columns();
  bool dark = false;
  for (size_t k = 0; k < columns.size(); ++k) {
    const std::string_view text = fields.at(k + 1);
    if (text.empty()) continue;
    if (!is_coordinate(text) || text.size() > 24)
      return unexpected("the " + std::string(columns[k].column) + " is not a number");
    columns[k].set(assessment, decimal_number(text).value_or(0));
    dark = dark || !assessment.stain.bright_field;
  }
  assessment.stain.bright_field = !dark;
  // A scan's channels, each its mean and percentile.
  for (size_t k = 1 + columns.size(); k + 1 < fields.size(); k += 2) {
    ChannelMeasure measure;
    for (const bool p95 : {false, true}) {
      const std::string_view text = fields[k + (p95 ? 1 : 0)];
      // A core without a figure (no tissue the scan holds a number for).
      if (text.empty()) {
        (p95 ? measure.p95 : measure.mean) = std::nan("");
        continue;
      }
      if (!is_coordinate(text) || text.size() > 64)
        return unexpected("the " + channel_column((k - 1 - columns.size()) / 2, p95) +
                          " is not a number");
      (p95 ? measure.p95 : measure.mean) = decimal_number(text).value_or(0);
    }
    assessment.stain.scan_channels.push_back(measure);
  }
  return assessment;
}

// The cell of a table line, or why the line is not one cell_tsv writes.
Expected<CellRecord> read_cell_line(std::string_view line, size_t field_count) {
  const std::vector<std::string_view> fields = split_fields(line, '\t');
  if (fields.size() != field_count)
    return unexpected("it has " + std::to_string(fields.size()) + " fields, not " +
                      std::to_string(field_count));
  const std::string_view name = fields[0], row = fields[1], column = fields[2], status = fields[3];
  if (!all_of_class(row, is_capital) || row.size() > 7 || !row_index(std::string(row)))
    return unexpected("the row is not letters A to Z");
  if (!all_of_class(column, is_digit) || column.front() == '0' || column.size() > 9)
    return unexpected("the column is not a number from 1");
  // A name other than the row and column's is one a grid file gave.
  const bool own_name = name == std::string(row) + "-" + std::string(column);
  if (!own_name && !is_plain_cell_name(name))
    return unexpected(
        "the name is neither the row and column joined by \"-\" nor a name of letters, "
        "digits, '.', '_' and '-'");
  if (status != "detected" && status != "estimated")
    return unexpected("the status is neither detected nor estimated");
  for (size_t k = 4; k < 9; ++k) {
    if (!is_coordinate(fields[k]) || fields[k].size() > 24)
      return unexpected("a coordinate is not a number");
  }
  const std::string_view tissue = fields[9], um = fields[11];
  if (!is_coordinate(tissue) || tissue.front() == '-' || tissue.size() > 8 ||
      decimal_number(tissue).value_or(2) > 1)
    return unexpected("the tissue share is not a number from 0 to 1");
  if (!um.empty() && (!is_coordinate(um) || um.front() == '-' || um.size() > 24))
    return unexpected("the pixel size is not a number");
  CellRecord cell;
  cell.row = *row_index(std::string(row));
  cell.column = static_cast<uint32_t>(whole_number(column, UINT32_MAX).value_or(1) - 1);
  cell.estimated = status == "estimated";
  cell.centre = {decimal_number(fields[4]).value_or(0), decimal_number(fields[5]).value_or(0)};
  cell.square.left = static_cast<int64_t>(decimal_number(fields[6]).value_or(0));
  cell.square.top = static_cast<int64_t>(decimal_number(fields[7]).value_or(0));
  cell.square.side = static_cast<uint32_t>(decimal_number(fields[8]).value_or(0));
  cell.size = cell.square.side;
  cell.tissue = decimal_number(tissue).value_or(0);
  cell.case_id = fields[10];
  if (!own_name) cell.given_name = name;
  return cell;
}

}  // namespace

Expected<TsvCells> read_cells_tsv(std::string_view text) {
  TsvCells table;
  const std::vector<std::string> lines = text_lines(text);
  const bool without_file = !lines.empty() && lines.front() == kTsvHeaderWithoutFile;
  // Today's header, then optionally the block's column and the measures'.
  std::string_view rest = lines.empty() ? std::string_view() : std::string_view(lines.front());
  const bool today = rest.starts_with(kTsvHeader);
  if (today) rest.remove_prefix(kTsvHeader.size());
  const bool with_block = today && rest.starts_with("\tblock");
  if (with_block) rest.remove_prefix(6);
  const std::string measures = measures_header();
  const bool with_measures = today && rest.starts_with(measures);
  const std::optional<size_t> channels =
      with_measures ? header_channels(rest.substr(measures.size())) : 0;
  if (lines.empty() || (!without_file && !(today && (rest.empty() || (with_measures && channels)))))
    return unexpected("its first line is not the header \"" + kTsvHeader + "\"");
  const size_t measure_fields =
      with_measures ? 1 + measure_columns().size() + 2 * channels.value_or(0) : 0;
  for (size_t k = 1; k < lines.size(); ++k) {
    std::string_view line = lines[k];
    std::optional<CoreAssessment> assessment;
    if (with_measures) {
      std::vector<std::string_view> fields;
      for (size_t f = 0; f < measure_fields; ++f) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string_view::npos)
          return unexpected("line " + std::to_string(k + 1) + ": the measures are missing");
        fields.insert(fields.begin(), line.substr(tab + 1));
        line = line.substr(0, tab);
      }
      // A cell that was not judged leaves every column empty.
      if (std::any_of(fields.begin(), fields.end(),
                      [](std::string_view f) { return !f.empty(); })) {
        Expected<CoreAssessment> read = read_measure_fields(fields);
        if (!read) return unexpected("line " + std::to_string(k + 1) + ": " + read.error());
        assessment = std::move(*read);
      }
    }
    uint32_t block = 0;
    if (with_block) {
      const size_t tab = line.rfind('\t');
      const std::string_view number = tab == std::string_view::npos ? "" : line.substr(tab + 1);
      const std::optional<uint64_t> read = whole_number(number, UINT32_MAX);
      if (number.empty() || !all_of_class(number, is_digit) || !read)
        return unexpected("line " + std::to_string(k + 1) + ": the block is not a number");
      block = static_cast<uint32_t>(*read);
      line = line.substr(0, tab);
    }
    Expected<CellRecord> cell = read_cell_line(line, without_file ? kTsvFields - 1 : kTsvFields);
    if (!cell) return unexpected("line " + std::to_string(k + 1) + ": " + cell.error());
    cell->block = block;
    cell->assessment = std::move(assessment);
    table.cells.push_back(std::move(*cell));
    if (k == 1 && !without_file && line.ends_with(".ome.tif")) table.cell_extension = ".ome.tif";
  }
  return table;
}

std::string table_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  walk_utf8(
      text, [&](uint8_t) { out += "\xEF\xBF\xBD"; },
      [&](uint32_t cp, std::string_view bytes) {
        if (cp < 0x20 || cp == 0x7F) {
          out += ' ';
        } else {
          out += bytes;
        }
      });
  return out;
}

std::string spreadsheet_safe(std::string_view text) {
  const bool formula_like =
      !text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                        text.front() == '@' || text.front() == '\t' || text.front() == '\r');
  std::string out;
  if (formula_like) out += '\'';
  out += text;
  return out;
}

// The coarsest pixel a slide scanner gives, in micrometres.
constexpr double kCoarsestMicronsPerPixel = 50;

TableScale table_scale(double scale, uint32_t pixels_per_metre) {
  TableScale table{scale, 0};
  if (pixels_per_metre > 0) table.um_per_pixel = 1e6 / pixels_per_metre / scale;
  if (table.um_per_pixel > kCoarsestMicronsPerPixel) table.um_per_pixel = 0;
  return table;
}

bool placeholder_resolution(uint32_t pixels_per_metre, double scale) {
  return pixels_per_metre > 0 && table_scale(scale, pixels_per_metre).um_per_pixel == 0;
}

TableCell table_cell(const CellRecord& cell, double scale) {
  TableCell row;
  row.name = cell.name();
  row.row = row_letters(cell.row);
  row.column = cell.column + 1;
  row.status = cell.estimated ? "estimated" : "detected";
  row.centre_x = std::round(cell.centre.x) * scale;
  row.centre_y = std::round(cell.centre.y) * scale;
  row.left = static_cast<double>(cell.square.left) * scale;
  row.top = static_cast<double>(cell.square.top) * scale;
  row.side = static_cast<double>(cell.square.side) * scale;
  return row;
}

std::string cells_tsv(const std::vector<CellRecord>& cells, const TableScale& scale,
                      const std::string& stem, const std::string& extension) {
  // A lattice's cells say their block, in a last column of their own: the
  // tables of other grids stay as they were.
  const bool blocks = std::any_of(cells.begin(), cells.end(),
                                  [](const CellRecord& cell) { return cell.block > 0; });
  // Assessed cores say their QC and stains in the columns after.
  const bool assessed = std::any_of(cells.begin(), cells.end(), [](const CellRecord& cell) {
    return cell.assessment.has_value();
  });
  // A multiplexed scan's channels after them.
  size_t channels = 0;
  for (const CellRecord& cell : cells)
    if (cell.assessment) channels = std::max(channels, cell.assessment->stain.scan_channels.size());
  std::string out = kTsvHeader + (blocks ? "\tblock" : "") +
                    (assessed ? measures_header() + channels_header(channels) : "") + "\n";
  char number[32];
  std::string um;
  if (scale.um_per_pixel > 0) {
    std::snprintf(number, sizeof number, "%.6g", scale.um_per_pixel);
    um = number;
  }
  for (const CellRecord& cell : cells) {
    const TableCell row = table_cell(cell, scale.scale);
    // Appended piece by piece: a long chain of + trips a false warning in GCC 12.
    out += row.name;
    out += '\t';
    out += row.row;
    out += '\t';
    out += std::to_string(row.column);
    out += '\t';
    out += row.status;
    for (const double value : {row.centre_x, row.centre_y, row.left, row.top, row.side}) {
      out += '\t';
      out += coordinate_text(value);
    }
    std::snprintf(number, sizeof number, "\t%.4f\t", cell.tissue);
    out += number;
    out += table_field(spreadsheet_safe(cell.case_id));
    out += '\t';
    out += um;
    out += '\t';
    // The file's own name, for programs (the workflow removes a slide's
    // earlier cells by it): no apostrophe before a stem that starts like a
    // formula. Only the case ID is meant for a spreadsheet.
    out += table_field(cell_file_name(stem, cell.name(), extension));
    if (blocks) {
      out += '\t';
      out += std::to_string(cell.block);
    }
    if (assessed) {
      out += '\t';
      if (cell.assessment) out += qc_text(cell.assessment->qc);
      for (const MeasureColumn& column : measure_columns()) {
        out += '\t';
        if (cell.assessment) out += measure_text(column, *cell.assessment);
      }
      for (size_t k = 0; k < channels; ++k) {
        const std::vector<ChannelMeasure>* measured =
            cell.assessment ? &cell.assessment->stain.scan_channels : nullptr;
        for (const bool p95 : {false, true}) {
          out += '\t';
          if (measured && k < measured->size())
            out += channel_value_text(p95 ? (*measured)[k].p95 : (*measured)[k].mean);
        }
      }
    }
    out += "\n";
  }
  return out;
}

}  // namespace tmacut
