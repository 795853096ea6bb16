#include "records/slide_record.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace tmacut {

using Json = nlohmann::ordered_json;

std::string slide_record_json(const SlideRecord& record) {
  Json json;
  json["failure"] = record.failure;
  json["kind"] = record.kind ? Json(failure_kind_name(*record.kind)) : Json(nullptr);
  json["reason"] = record.reason;
  json["caption"] = record.caption;
  json["rows"] = record.rows;
  json["columns"] = record.columns;
  json["cells"] = {{"detected", record.detected}, {"estimated", record.estimated}};
  json["blocks"] = Json::array();
  for (const BlockRecord& block : record.blocks)
    json["blocks"].push_back({{"first_row", block.first_row},
                              {"first_column", block.first_column},
                              {"rows", block.rows},
                              {"columns", block.columns},
                              {"turn_degrees", std::round(block.turn_degrees * 100) / 100},
                              {"cores", block.cores}});
  return json.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

SlideRecord read_slide_record(const std::string& text, std::string& error) {
  SlideRecord record;
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = "not JSON";
    return record;
  }
  try {
    record.failure = json.at("failure").get<std::string>();
    if (!json.at("kind").is_null()) {
      record.kind = failure_kind_of_name(json.at("kind").get<std::string>());
      if (!record.kind) error = "an unknown failure kind";
    }
    record.reason = json.at("reason").get<std::string>();
    record.caption = json.at("caption").get<std::vector<std::string>>();
    record.rows = json.at("rows").get<uint32_t>();
    record.columns = json.at("columns").get<uint32_t>();
    record.detected = json.at("cells").at("detected").get<size_t>();
    record.estimated = json.at("cells").at("estimated").get<size_t>();
    // Records written before grids had blocks have none.
    if (json.contains("blocks")) {
      for (const Json& block : json.at("blocks")) {
        BlockRecord b;
        b.first_row = block.at("first_row").get<uint32_t>();
        b.first_column = block.at("first_column").get<uint32_t>();
        b.rows = block.at("rows").get<uint32_t>();
        b.columns = block.at("columns").get<uint32_t>();
        b.turn_degrees = block.at("turn_degrees").get<double>();
        b.cores = block.at("cores").get<size_t>();
        record.blocks.push_back(b);
      }
    }
  } catch (const Json::exception&) {
    error = "a field missing or of another type";
  }
  return record;
}

}  // namespace tmacut
