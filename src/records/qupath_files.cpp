/*
 * Turns a slide's cell records into two texts for QuPath: a GeoJSON collection with one polygon
 * for each cell, and a tab-separated TMA grid with one line for each place. Both multiply the
 * squares by the same scale and format them through coordinate_text, so their positions agree.
 * GeoJSON features take an ID hashed from the slide's stem and the cell's name, which leaves it
 * unchanged when cells are reordered or measured again. The functions only build and return
 * strings, and keep nothing between calls.
 */
#include "records/qupath_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "export/cell_file_name.hpp"
#include "records/measure_columns.hpp"

namespace tmacut {

namespace {

using Json = nlohmann::ordered_json;

// An integer coordinate stays an integer; any other keeps three decimals.
Json coordinate(double value) {
  // Going through the text gives the JSON the same rounding as the grid file. Without a point the
  // value becomes a JSON integer: 120 is written as 120, where a double would be written as 120.0.
  const std::string text = coordinate_text(value);
  if (text.find('.') == std::string::npos) return Json(static_cast<int64_t>(value));
  return Json(std::stod(text));
}

Json colour(Rgb rgb) {
  return Json::array({rgb.r, rgb.g, rgb.b});
}

}  // namespace

std::string feature_id(std::string_view stem, std::string_view cell) {
  // Two 64-bit FNV-1a hashes of "stem", a zero byte, "cell", from two
  // starting points: stable across runs and machines, distinct in practice.
  const auto fnv = [&](uint64_t hash) {
    const auto add = [&](std::string_view text) {
      // The cast keeps a byte above 127 from being sign-extended on platforms where char is
      // signed, which would make the ID depend on the machine.
      for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    };
    add(stem);
    // XOR with zero changes nothing, so only the multiplication is left. The separator keeps "ab"
    // + "c" apart from "a" + "bc".
    hash = hash * 0x100000001b3ull;  // the zero byte between
    add(cell);
    return hash;
  };
  // The second starting point is the first with its 32-bit halves swapped. Changing either
  // constant changes the ID of every cell, and QuPath would no longer recognise cells imported
  // earlier.
  const uint64_t high = fnv(0xcbf29ce484222325ull), low = fnv(0x84222325cbf29ce4ull);
  uint8_t bytes[16];
  for (int k = 0; k < 8; ++k) {
    // Highest byte first (shift 56 for k = 0, 0 for k = 7), so the text does not depend on the
    // machine's byte order.
    bytes[k] = static_cast<uint8_t>(high >> (56 - 8 * k));
    bytes[8 + k] = static_cast<uint8_t>(low >> (56 - 8 * k));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x80);  // version 8: made by its writer
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // the RFC's variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int k = 0; k < 16; ++k) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 digits, 36 characters in all.
    if (k == 4 || k == 6 || k == 8 || k == 10) id += '-';
    id += kHex[bytes[k] >> 4];
    id += kHex[bytes[k] & 15];
  }
  return id;
}

std::string cells_geojson(const std::vector<CellRecord>& cells, const TableScale& scale,
                          std::string_view stem, const std::vector<std::string>& channels) {
  Json features = Json::array();
  std::vector<std::string> channel_stems = channel_measurement_stems(channels);
  for (const CellRecord& cell : cells) {
    const double s = scale.scale;
    const Json x0 = coordinate(static_cast<double>(cell.square.left) * s);
    const Json y0 = coordinate(static_cast<double>(cell.square.top) * s);
    // The far edge is summed before scaling, so squares that share an edge get the same number for
    // it. At scale 0.25, left 1001 and side 400 give 250.25 and 1401 * 0.25 = 350.25.
    const Json x1 = coordinate(static_cast<double>(cell.square.left + cell.square.side) * s);
    const Json y1 = coordinate(static_cast<double>(cell.square.top + cell.square.side) * s);
    Json properties = {
        {"objectType", "annotation"},
        {"name", cell.name()},
        {"classification",
         {{"name", cell.estimated ? "Estimated" : "Detected"},
          {"color", colour(cell.estimated ? kEstimatedColour : kDetectedColour)}}},
        {"isLocked", true},
        {"measurements", {{"Tissue share", cell.tissue}}},
    };
    if (cell.block > 0) properties["measurements"]["Block"] = cell.block;
    if (!cell.case_id.empty()) properties["metadata"]["case_id"] = cell.case_id;
    if (cell.assessment) {
      // QuPath's measurements are numbers: the QC as 1 for pass and each
      // flag as 1 where raised, so cores can be coloured and filtered by
      // them; the words in the metadata.
      const CoreAssessment& assessment = *cell.assessment;
      // This reference points into `properties`, whose ordered members lie in a vector: adding a
      // key to `properties` may move them. Keep its last use before the "metadata" line below.
      Json& measurements = properties["measurements"];
      measurements["QC pass"] = assessment.qc.flags.empty() ? 1 : 0;
      for (const QcFlag flag : kQcFlags) {
        const bool raised = std::find(assessment.qc.flags.begin(), assessment.qc.flags.end(),
                                      flag) != assessment.qc.flags.end();
        measurements["QC " + std::string(qc_flag_code(flag))] = raised ? 1 : 0;
      }
      for (const MeasureColumn& column : measure_columns())
        if (const std::optional<double> value = column.value(assessment))
          measurements[std::string(column.measurement)] = *value;
      const std::vector<ChannelMeasure>& measured = assessment.stain.scan_channels;
      for (size_t k = 0; k < measured.size(); ++k) {
        // There may be more measured channels than names. As k grows by one, a single push is
        // enough to reach it, and the added name stays for the cells that follow.
        if (channel_stems.size() <= k) channel_stems.push_back("Channel " + std::to_string(k));
        // QuPath's measurements are numbers: a core without a figure has none.
        if (std::isfinite(measured[k].mean))
          measurements[channel_stems[k] + ": Mean"] = measured[k].mean;
        if (std::isfinite(measured[k].p95))
          measurements[channel_stems[k] + ": 95th percentile"] = measured[k].p95;
      }
      properties["metadata"]["qc"] = qc_text(assessment.qc);
    }
    // The ring runs top left, top right, bottom right, bottom left and back to the first corner:
    // GeoJSON wants a polygon's ring closed.
    features.push_back({
        {"type", "Feature"},
        {"id", feature_id(stem, cell.name())},
        {"geometry",
         {{"type", "Polygon"},
          {"coordinates", Json::array({Json::array({Json::array({x0, y0}), Json::array({x1, y0}),
                                                    Json::array({x1, y1}), Json::array({x0, y1}),
                                                    Json::array({x0, y0})})})}}},
        {"properties", std::move(properties)},
    });
  }
  const Json collection = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
  // Bytes of a case ID that are not UTF-8 become U+FFFD: the file stays JSON.
  return collection.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string cells_qptma(const std::vector<CellRecord>& cells, uint32_t rows, uint32_t columns,
                        const TableScale& scale) {
  // The maps point into `cells` and copy nothing. If two cells claim one place, the later one wins
  // in `at`, while a row or column keeps the first cell seen in it.
  std::map<std::pair<uint32_t, uint32_t>, const CellRecord*> at;
  std::map<uint32_t, const CellRecord*> some_in_row, some_in_column;
  for (const CellRecord& cell : cells) {
    at[{cell.row, cell.column}] = &cell;
    some_in_row.emplace(cell.row, &cell);
    some_in_column.emplace(cell.column, &cell);
  }
  std::string out = "TMA grid width: " + std::to_string(columns) +
                    "\nTMA grid height: " + std::to_string(rows) +
                    "\nCore name\tX\tY\tWidth\tHeight\tPresent\tCase ID\n";
  // The given grid size decides the lines: a cell beyond rows or columns is not written.
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      const auto found = at.find({r, c});
      const CellRecord* cell = found == at.end() ? nullptr : found->second;
      // A place with no cell lies in its row and column: the importer needs
      // numbers for every place.
      const CellRecord* in_row = some_in_row.count(r) ? some_in_row[r] : nullptr;
      const CellRecord* in_column = some_in_column.count(c) ? some_in_column[c] : nullptr;
      const CellRecord* any = cell ? cell : in_row ? in_row : in_column;
      // An empty place takes X from a cell of its column and Y from a cell of its row. If row 2
      // has cells but column 5 has none, place (2, 5) takes both from the row's cell; with
      // neither, position and size are 0.
      const int64_t left = cell        ? cell->square.left
                           : in_column ? in_column->square.left
                           : any       ? any->square.left
                                       : 0;
      const int64_t top = cell     ? cell->square.top
                          : in_row ? in_row->square.top
                          : any    ? any->square.top
                                   : 0;
      const uint32_t side = any ? any->square.side : 0;
      // A detected cell is present however little tissue it has; an estimated one only from
      // kFaintCoreTissue upwards.
      const bool present = cell && !(cell->estimated && cell->tissue < kFaintCoreTissue);
      out += cell ? cell->name() : cell_name(r, c);
      for (const double value : {static_cast<double>(left), static_cast<double>(top),
                                 static_cast<double>(side), static_cast<double>(side)}) {
        out += '\t';
        out += coordinate_text(value * scale.scale);
      }
      out += present ? "\ttrue\t" : "\tfalse\t";
      // The tab before this field is already written, so a place without a cell still has all
      // seven fields.
      if (cell) out += table_field(cell->case_id);
      out += '\n';
    }
  }
  return out;
}

}  // namespace tmacut
