/*
 * Turns coded map warnings into English text for people to read. One switch picks the sentence by
 * the warning's code and fills it from the warning's fields, whose meaning depends on that code:
 * the name is an edge in one case, a kind of ratio in another and a slide in a third. The two list
 * functions at the end both go through that switch, so a wording changed there changes in both.
 * Nothing is kept between calls.
 */
#include "pages/map_warnings.hpp"

#include <cstdio>

#include "common/path_text.hpp"
#include "grid/place_name.hpp"

namespace tmacut {

namespace {

std::string place_text(const SlidePlace& at) {
  std::string text = "(";
  text += std::to_string(at[0]);
  text += ", ";
  text += std::to_string(at[1]);
  text += ")";
  return text;
}

// "3 places of ..." or "1 place of ...": the count and its words.
std::string counted(uint64_t count, const char* one, const char* many) {
  // Both wordings bring their own leading space, as none is added here. Only 1 takes the singular,
  // so 0 reads as a plural.
  return std::to_string(count) + (count == 1 ? one : many);
}

std::string size_text(uint32_t rows, uint32_t columns) {
  return std::to_string(rows) + " x " + std::to_string(columns);
}

}  // namespace

std::string warning_text(const MapWarning& w) {
  switch (w.code) {
    case WarningCode::band_left_out:
      return "a band of " + size_text(w.rows, w.columns) + " patches along the " + w.name +
             " edge, not cores: left out of the grid";
    // The name chooses what the ratio is said to measure: "step" gives the step, anything else the
    // cores' area.
    case WarningCode::group_left_out: {
      char ratio[16];
      std::snprintf(ratio, sizeof ratio, "%.2f", w.ratio);
      // The places are the group's two corners, and either may be absent: with one given, both
      // ends read the same, and with none, a value-initialised place stands for both.
      const SlidePlace low = w.at.size() > 0 ? w.at[0] : SlidePlace{};
      const SlidePlace high = w.at.size() > 1 ? w.at[1] : low;
      return "a group of " + size_text(w.rows, w.columns) + " patches from " + place_text(low) +
             " to " + place_text(high) + (w.name == "step" ? ", its step " : ", its cores' area ") +
             ratio + " of the array's, is not a block of the array: left out of the grid";
    }
    case WarningCode::blocks_on_one_lattice:
      return "two blocks lie on one lattice across lost rows or columns but were kept apart: "
             "check that the names of one continue the other's";
    case WarningCode::cores_unplaced: {
      std::string text =
          counted(w.count, " core found fits no place of the grid and was not cut: at ",
                  " cores found fit no place of the grid and were not cut: at ");
      for (size_t i = 0; i < w.at.size(); ++i) text += (i == 0 ? "" : ", ") + place_text(w.at[i]);
      // The count may exceed the places listed: a count of 12 with 10 places ends in " and 2
      // more". The comparison also keeps the unsigned subtraction from wrapping.
      if (w.count > w.at.size()) text += " and " + std::to_string(w.count - w.at.size()) + " more";
      return text;
    }
    case WarningCode::grid_for_other_slide:
      return "the grid was written for slide " + quoted_notation(w.name) +
             ", not this one: is it this slide's?";
    case WarningCode::places_without_bounds:
      return counted(w.count, " place of the grid has no bounds in the file and was not cut",
                     " places of the grid have no bounds in the file and were not cut");
    case WarningCode::mirrored:
      return "the section lies mirrored against the reference (mounted face down?)";
    case WarningCode::turned_round:
      return "the section lies turned round against the reference";
    case WarningCode::cores_on_empty_places:
      return counted(w.count, " core found lies on a place the reference holds empty",
                     " cores found lie on places the reference holds empty");
    case WarningCode::reference_fit_poor:
      return "the fit to the reference is poor: check the names on the map";
    case WarningCode::places_off_slide:
      return std::to_string(w.count) +
             " places of the reference lie off this slide and have no cell";
    case WarningCode::cores_off_reference:
      return std::to_string(w.count) +
             " cores found lie on no place of the reference and were not cut";
    case WarningCode::no_contact_sheet:
      return "no contact sheet: the grid is too large, or memory ran short";
    case WarningCode::array_map_misfit:
      // Here the count is of blocks the map fits equally well, so it is mentioned only from 2 up.
      return w.detail +
             (w.count > 1 ? ", and it fits " + std::to_string(w.count) + " of its blocks alike"
                          : "") +
             ": no case IDs were written";
    // The span counts from 0 and people read from 1: first column 2 with 4 columns prints as "3 to
    // 6", both ends included.
    case WarningCode::array_map_on_block: {
      const GridSpan& b = w.block;
      std::string text =
          "the array map (" + size_text(w.rows, w.columns) + ") is laid on the block of rows " +
          row_letters(b.first_row) + " to " + row_letters(b.first_row + b.rows - 1) + ", columns " +
          std::to_string(b.first_column + 1) + " to " + std::to_string(b.first_column + b.columns) +
          "; the other blocks' cells have no case";
      if (!w.detail.empty()) text += "; " + w.detail;
      return text;
    }
    case WarningCode::reference_unavailable:
      return w.detail + ": this slide was named by its own grid";
    // For these codes the detail is already the whole sentence.
    case WarningCode::array_map_unnamed:
    case WarningCode::worded:
      return w.detail;
  }
  // Reached only by a code that matches no case, since each case returns.
  return w.detail;
}

std::vector<std::string> warning_texts(const std::vector<MapWarning>& warnings) {
  std::vector<std::string> texts;
  texts.reserve(warnings.size());
  for (const MapWarning& warning : warnings) texts.push_back(warning_text(warning));
  return texts;
}

// A single warning's text may itself contain "; ", so the joined string can't be split back
// reliably; warning_texts keeps them apart. No warnings give an empty string.
std::string warnings_text(const std::vector<MapWarning>& warnings) {
  std::string text;
  for (const MapWarning& warning : warnings) {
    if (!text.empty()) text += "; ";
    text += warning_text(warning);
  }
  return text;
}

}  // namespace tmacut
