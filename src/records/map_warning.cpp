/*
 * Translates warning codes to the names that records hold and back, through one table indexed by
 * the code's number. A name not in the table gives nothing.
 */
#include "records/map_warning.hpp"

namespace tmacut {

namespace {

// Must keep the enum's order, as the position is the code.
constexpr std::array<std::string_view, 18> kNames{
    "band_left_out",      "group_left_out",        "blocks_on_one_lattice",
    "cores_unplaced",     "grid_for_other_slide",  "places_without_bounds",
    "mirrored",           "turned_round",          "cores_on_empty_places",
    "reference_fit_poor", "places_off_slide",      "cores_off_reference",
    "no_contact_sheet",   "array_map_misfit",      "array_map_unnamed",
    "array_map_on_block", "reference_unavailable", "worded",
};
// Catches a differing count, not a differing order, and relies on `worded` staying last.
static_assert(kNames.size() == static_cast<size_t>(WarningCode::worded) + 1);

}  // namespace

std::string_view warning_code_name(WarningCode code) {
  return kNames.at(static_cast<size_t>(code));
}

std::optional<WarningCode> warning_code_of_name(std::string_view name) {
  for (size_t k = 0; k < kNames.size(); ++k)
    if (kNames[k] == name) return static_cast<WarningCode>(k);
  return std::nullopt;
}

}  // namespace tmacut
