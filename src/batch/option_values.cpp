/*
 * Translates the names users type into enum values, with one small table for each kind of value
 * and a shared linear search. Matching is exact and case-sensitive, so "PNG" finds nothing, and
 * the caller words the refusal.
 */
#include "batch/option_values.hpp"

#include <array>
#include <utility>

namespace tmacut {

namespace {

template <typename Value, size_t N>
std::optional<Value> look_up(const std::array<std::pair<std::string_view, Value>, N>& table,
                             std::string_view name) {
  for (const auto& [known, value] : table)
    if (known == name) return value;
  return std::nullopt;
}

}  // namespace

std::optional<DetectionMode> detection_of_name(std::string_view name) {
  // The size must equal the number of rows: a larger one would add a row with an empty name, which
  // an empty value would match.
  static constexpr std::array<std::pair<std::string_view, DetectionMode>, 2> kNames{{
      {"exact", DetectionMode::exact},
      {"robust", DetectionMode::robust},
  }};
  return look_up(kNames, name);
}

std::optional<BackgroundMode> background_of_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, BackgroundMode>, 4> kNames{{
      {"auto", BackgroundMode::automatic},
      {"as-is", BackgroundMode::as_is},
      {"invert", BackgroundMode::invert},
      {"balance", BackgroundMode::balance},
  }};
  return look_up(kNames, name);
}

std::optional<CellFormat> cell_format_of_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, CellFormat>, 2> kNames{{
      {"png", CellFormat::png},
      {"ome-tiff", CellFormat::ome_tiff},
  }};
  return look_up(kNames, name);
}

}  // namespace tmacut
