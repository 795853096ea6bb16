/*
 * Writes a slide's record as JSON and reads such a text back into an equal structure, apart from
 * rounded block turns and replaced bytes. The writer leaves out several fields when they are
 * empty, and the reader then keeps the structure's defaults. The reader first limits size and
 * depth, then parses, then takes the fields inside one try block: a missing key or wrong type
 * throws and ends as a common error, while a value outside its known set returns its own message.
 * Keys that older records lack are tested with contains, so a newly added field needs the same
 * test.
 */
#include "records/slide_record.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "measures/core_assessment.hpp"

namespace tmacut {

using Json = nlohmann::ordered_json;

namespace {

// A record is a few kilobytes, two levels deep: anything far beyond is
// refused before it is parsed.
constexpr size_t kMostRecordBytes = 4u << 20;
// Written records reach exactly this depth: the root, measured_with, its vectors and one row of
// them; or the root, warning_codes, one warning and its "at" or "block". Nest a field one level
// deeper and read_slide_record refuses what slide_record_json writes, unless this is raised too.
constexpr int kMostDepth = 4;
// The grid sizes a record may give (the page lays out rows x columns).
constexpr uint64_t kMostLines = 100000, kMostPlaces = 10000000;

// The deepest nesting of arrays and objects in a JSON text, strings skipped.
int nesting_depth(const std::string& text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    // Brackets inside a string do not count, and an escaped quote does not end it: {"a": [1,
    // "[["]} has depth 2.
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      // Closing brackets are not matched with their opening ones; malformed text is left for the
      // parser to refuse.
      --depth;
    }
  }
  return deepest;
}

// A whole number of at most `most`, or an exception as for a wrong type.
uint64_t count_at(const Json& json, const char* key, uint64_t most) {
  const Json& value = json.at(key);
  // The parser stores -1 as a signed number and 2.0 as a floating one, so both are refused here
  // along with strings and null. A missing key throws from at() above; both exceptions derive from
  // Json::exception, which read_slide_record catches.
  if (!value.is_number_unsigned() || value.get<uint64_t>() > most)
    throw Json::type_error::create(302, std::string(key) + " out of range", &value);
  return value.get<uint64_t>();
}

// A warning's code and the figures it has: "at" as x, y, x, y, ... (a record
// is kept shallow).
constexpr size_t kMostWarnings = 1000, kMostWarningPlaces = 100;

Json warning_json(const MapWarning& warning) {
  Json json = {{"code", warning_code_name(warning.code)}};
  if (warning.count > 0) json["count"] = warning.count;
  // Written as a pair even when one of them is 0, because read_warning demands "columns" wherever
  // it finds "rows".
  if (warning.rows > 0 || warning.columns > 0) {
    json["rows"] = warning.rows;
    json["columns"] = warning.columns;
  }
  if (!warning.at.empty()) {
    Json& at = json["at"] = Json::array();
    // Places (10, 20) and (30, 40) become [10, 20, 30, 40]. A list of pairs would add a fifth
    // level, beyond kMostDepth.
    for (const SlidePlace& place : warning.at) {
      at.push_back(place[0]);
      at.push_back(place[1]);
    }
  }
  if (warning.ratio != 0) json["ratio"] = warning.ratio;
  if (!warning.name.empty()) json["name"] = warning.name;
  if (!warning.detail.empty()) json["detail"] = warning.detail;
  if (warning.block.rows > 0)
    json["block"] = {{"first_row", warning.block.first_row},
                     {"first_column", warning.block.first_column},
                     {"rows", warning.block.rows},
                     {"columns", warning.block.columns}};
  return json;
}

// Reports a bad value as its result but lets JSON exceptions through, for a missing "code" for
// example, so it must be called inside the try block of read_slide_record.
Expected<MapWarning> read_warning(const Json& json) {
  if (!json.is_object()) return unexpected("a warning is not an object");
  MapWarning warning;
  const std::optional<WarningCode> code = warning_code_of_name(json.at("code").get<std::string>());
  if (!code) return unexpected("a warning's code is unknown");
  warning.code = *code;
  // With this limit only the type is checked: a count may be any unsigned number.
  if (json.contains("count")) warning.count = count_at(json, "count", UINT64_MAX);
  if (json.contains("rows")) {
    warning.rows = static_cast<uint32_t>(count_at(json, "rows", kMostLines));
    warning.columns = static_cast<uint32_t>(count_at(json, "columns", kMostLines));
  }
  if (json.contains("at")) {
    const Json& at = json.at("at");
    // The even length is checked before the loop, which reads at[k + 1] without a check of its
    // own.
    if (!at.is_array() || at.size() % 2 != 0 || at.size() > 2 * kMostWarningPlaces)
      return unexpected("a warning's places are not x, y pairs");
    for (size_t k = 0; k < at.size(); k += 2) {
      if (!at[k].is_number_unsigned() || !at[k + 1].is_number_unsigned())
        return unexpected("a warning's places are not x, y pairs");
      warning.at.push_back({at[k].get<uint64_t>(), at[k + 1].get<uint64_t>()});
    }
  }
  if (json.contains("ratio")) warning.ratio = json.at("ratio").get<double>();
  if (json.contains("name")) warning.name = json.at("name").get<std::string>();
  if (json.contains("detail")) warning.detail = json.at("detail").get<std::string>();
  if (json.contains("block")) {
    const Json& block = json.at("block");
    // The values are given by position, so their order here must follow that of the block's
    // members.
    warning.block = {static_cast<uint32_t>(count_at(block, "first_row", kMostLines)),
                     static_cast<uint32_t>(count_at(block, "first_column", kMostLines)),
                     static_cast<uint32_t>(count_at(block, "rows", kMostLines)),
                     static_cast<uint32_t>(count_at(block, "columns", kMostLines))};
  }
  return warning;
}

}  // namespace

std::string slide_record_json(const SlideRecord& record) {
  // The ordered JSON type keeps keys in the order they are first assigned, so the layout of the
  // file follows the order of the statements below.
  Json json;
  json["slide"] = record.slide;
  json["failure"] = record.failure;
  // The key is written even without a failure, as null, because the reader requires it to be
  // there.
  json["kind"] = record.kind ? Json(failure_kind_name(*record.kind)) : Json(nullptr);
  json["reason"] = record.reason;
  json["caption"] = record.caption;
  json["rows"] = record.rows;
  json["columns"] = record.columns;
  json["cells"] = {{"detected", record.detected}, {"estimated", record.estimated}};
  json["verdict"] = record.verdict;
  json["reasons"] = record.reasons;
  if (!record.no_grid.empty()) json["no_grid"] = record.no_grid;
  if (!record.detection.empty()) json["detection"] = record.detection;
  if (!record.warnings.empty()) json["warnings"] = record.warnings;
  if (!record.warning_codes.empty()) {
    // Starts as null and becomes an array at the first push_back. The reference is used up before
    // another key is added to `json`, which could move the members it points into.
    Json& codes = json["warning_codes"];
    for (const MapWarning& warning : record.warning_codes) codes.push_back(warning_json(warning));
  }
  if (record.qc) {
    json["qc"] = {{"pass", record.qc->pass}};
    // The flags' counts sit beside "pass" in the same object, each under its code, so no flag's
    // code may be "pass".
    for (const auto& [code, count] : record.qc->flags) json["qc"][code] = count;
  }
  if (record.measured_with) {
    const SlideRecord::MeasuredWith& with = *record.measured_with;
    json["measured_with"] = {
        {"stains", with.stains},           {"vectors_from", with.vectors_from},
        {"vectors", with.vectors},         {"dab_levels", with.dab_levels},
        {"background", with.background},   {"tissue_threshold", with.tissue_threshold},
        {"core_radius", with.core_radius}, {"divisor", with.divisor}};
    if (!with.channels.empty()) json["measured_with"]["channels"] = with.channels;
  }
  // Set explicitly so that a record without blocks has an empty list; otherwise the key would be
  // missing. Turns are rounded to two decimals, 1.23456 to 1.23, so a record read back may differ
  // there from the one written.
  json["blocks"] = Json::array();
  for (const BlockRecord& block : record.blocks)
    json["blocks"].push_back({{"first_row", block.first_row},
                              {"first_column", block.first_column},
                              {"rows", block.rows},
                              {"columns", block.columns},
                              {"turn_degrees", std::round(block.turn_degrees * 100) / 100},
                              {"cores", block.cores}});
  // The default error handler would throw on bytes that are not UTF-8, and the whole record would
  // be lost for one odd name.
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Expected<SlideRecord> read_slide_record(const std::string& text, const std::string& slide) {
  SlideRecord record;
  // The size is tested first, so an oversized text is not even scanned for its depth.
  if (text.size() > kMostRecordBytes || nesting_depth(text) > kMostDepth)
    return unexpected("larger or deeper than a record");
  // The last argument makes bad JSON come back as a discarded value instead of an exception: this
  // call stands outside the try block.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return unexpected("not JSON");
  try {
    record.failure = json.at("failure").get<std::string>();
    if (!json.at("kind").is_null()) {
      record.kind = failure_kind_of_name(json.at("kind").get<std::string>());
      // A name that failure_kind_of_name does not know must not pass as an empty kind, which would
      // read as a slide without a failure.
      if (!record.kind) return unexpected("an unknown failure kind");
    }
    record.reason = json.at("reason").get<std::string>();
    record.caption = json.at("caption").get<std::vector<std::string>>();
    record.rows = static_cast<uint32_t>(count_at(json, "rows", kMostLines));
    record.columns = static_cast<uint32_t>(count_at(json, "columns", kMostLines));
    // Each side may be within kMostLines and the grid still too large: 100000 x 100 just passes,
    // 100000 x 101 does not. The product is taken in 64 bits because 100000 x 100000 would
    // overflow 32.
    if (uint64_t{record.rows} * record.columns > kMostPlaces)
      return unexpected("a grid larger than a record gives");
    record.detected = count_at(json.at("cells"), "detected", kMostPlaces);
    record.estimated = count_at(json.at("cells"), "estimated", kMostPlaces);
    // Records written before they named their slide are read for any.
    if (json.contains("slide")) {
      record.slide = json.at("slide").get<std::string>();
      // Compared only when the caller names a slide and the record does too.
      if (!slide.empty() && record.slide != slide)
        return unexpected("it is the record of another slide (" + record.slide + ")");
    }
    if (json.contains("verdict")) {
      record.verdict = json.at("verdict").get<std::string>();
      // Once there is a verdict key, "reasons" is required with it. An empty verdict is accepted,
      // since the writer puts the key in even when nothing was decided.
      record.reasons = json.at("reasons").get<std::vector<std::string>>();
      if (!record.verdict.empty() && record.verdict != "cut" && record.verdict != "check" &&
          record.verdict != "not cut")
        return unexpected("an unknown verdict");
    }
    if (json.contains("detection")) {
      record.detection = json.at("detection").get<std::string>();
      if (record.detection != "exact" && record.detection != "robust")
        return unexpected("an unknown detection");
    }
    // Only a slide detection found no grid on has this.
    if (json.contains("no_grid")) record.no_grid = json.at("no_grid").get<std::string>();
    // Records written before warnings were kept apart have them in the
    // caption.
    if (json.contains("warnings"))
      record.warnings = json.at("warnings").get<std::vector<std::string>>();
    if (json.contains("warning_codes")) {
      const Json& codes = json.at("warning_codes");
      if (!codes.is_array() || codes.size() > kMostWarnings)
        return unexpected("the warnings' codes are not a list of warnings");
      for (const Json& code : codes) {
        Expected<MapWarning> warning = read_warning(code);
        // One unreadable warning refuses the whole record; none is skipped silently.
        if (!warning) return unexpected(warning.error());
        record.warning_codes.push_back(std::move(*warning));
      }
    }
    // Records written before cores were judged, or with --no-measures, have
    // no QC counts.
    if (json.contains("qc")) {
      const Json& qc = json.at("qc");
      if (!qc.is_object() || qc.size() > 16) return unexpected("the qc counts are not counts");
      SlideRecord::QcCounts counts;
      counts.pass = count_at(qc, "pass", kMostPlaces);
      // Going through the known flags, not the object's keys, restores their fixed order, which
      // the comparison of two records depends on. A key that is no known flag is ignored, and a
      // flag without a count gets no entry.
      for (const QcFlag flag : kQcFlags) {
        const std::string code(qc_flag_code(flag));
        if (qc.contains(code))
          counts.flags.emplace_back(code, count_at(qc, code.c_str(), kMostPlaces));
      }
      record.qc = std::move(counts);
    }
    if (json.contains("measured_with")) {
      const Json& with = json.at("measured_with");
      SlideRecord::MeasuredWith read;
      read.stains = with.at("stains").get<std::string>();
      read.vectors_from = with.at("vectors_from").get<std::string>();
      if (read.vectors_from != "standard" && read.vectors_from != "given" &&
          read.vectors_from != "slide")
        return unexpected("the measures' vectors come from nowhere known");
      // The arrays have fixed sizes: a list with too few numbers throws and is refused below.
      read.vectors = with.at("vectors").get<std::array<std::array<float, 3>, 3>>();
      read.dab_levels = with.at("dab_levels").get<std::array<float, 3>>();
      read.background = with.at("background").get<std::array<uint8_t, 3>>();
      read.tissue_threshold = with.at("tissue_threshold").get<int32_t>();
      read.core_radius = with.at("core_radius").get<double>();
      read.divisor = static_cast<uint32_t>(count_at(with, "divisor", 1000000));
      if (with.contains("channels"))
        read.channels = with.at("channels").get<std::vector<std::string>>();
      // Returning here leaves `record` without these settings, but the caller gets only the error:
      // `read` is moved into it once all its checks have passed.
      if (read.stains != "h-dab" && read.stains != "h-e")
        return unexpected("the measures' stains are unknown");
      record.measured_with = std::move(read);
    }
    // Records written before grids had blocks have none.
    if (json.contains("blocks")) {
      // Each block's numbers are checked against the general limits only, not against the rows and
      // columns of this record's grid.
      for (const Json& block : json.at("blocks")) {
        BlockRecord b;
        b.first_row = static_cast<uint32_t>(count_at(block, "first_row", kMostLines));
        b.first_column = static_cast<uint32_t>(count_at(block, "first_column", kMostLines));
        b.rows = static_cast<uint32_t>(count_at(block, "rows", kMostLines));
        b.columns = static_cast<uint32_t>(count_at(block, "columns", kMostLines));
        b.turn_degrees = block.at("turn_degrees").get<double>();
        b.cores = count_at(block, "cores", kMostPlaces);
        record.blocks.push_back(b);
      }
    }
  } catch (const Json::exception&) {
    // What was read up to the exception is dropped with `record`: a caller gets a complete record
    // or an error, not a part of one.
    return unexpected("a field missing or of another type");
  }
  return record;
}

}  // namespace tmacut
