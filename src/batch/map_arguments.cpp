#include "batch/map_arguments.hpp"

#include <algorithm>
#include <charconv>

#include "common/number_text.hpp"
#include "common/path_text.hpp"

namespace tmacut {

namespace {

constexpr double kMinScale = 1e-3, kMaxScale = 1e6;

// The options, for a misspelt one's nearest.
constexpr const char* kOptions[] = {
    "-o",          "--cells",      "--cut",     "--detection", "--background", "--scale",
    "--array-map", "--index-only", "--skipped", "--level",     "--max-side",   "--cut-level",
    "--grid",      "--reference",  "--help",    "--version",   "--channel",    "--cell-format"};

// Edits (insertions, deletions, changes) from one text to the other.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// One line, and the nearest option when one is near: the whole help would
// push the mistake off the screen.
MapArguments unknown_option(const std::string& argument) {
  const char* nearest = nullptr;
  size_t best = 3;  // more edits than 2 is no misspelling
  for (const char* option : kOptions) {
    const size_t distance = edit_distance(argument, option);
    if (distance < best) best = distance, nearest = option;
  }
  MapArguments refusal;
  refusal.action = MapArguments::Action::refuse;
  refusal.message = "unknown option " + quoted_notation(argument) +
                    (nearest != nullptr ? std::string(": did you mean ") + nearest + "?" : "") +
                    "; tmacut-map --help lists them";
  return refusal;
}

// A wrong argument: its line, then the usage.
MapArguments refused(const std::string& message) {
  MapArguments refusal;
  refusal.action = MapArguments::Action::refuse;
  refusal.message = message;
  refusal.show_usage = true;
  return refusal;
}

}  // namespace

MapArguments parse_map_arguments(const std::vector<std::string>& arguments,
                                 const std::function<bool(const std::string&)>& is_scan) {
  MapArguments parsed;
  MapOptions& options = parsed.options;
  ScanOptions& scan = parsed.scan;
  bool scale_given = false;
  const size_t count = arguments.size();
  for (size_t k = 0; k < count; ++k) {
    const std::string& argument = arguments[k];
    const bool has_value = k + 1 < count;
    if (argument == "--help" || argument == "-h") {
      parsed.action = MapArguments::Action::help;
      return parsed;
    } else if (argument == "--version") {
      parsed.action = MapArguments::Action::version;
      return parsed;
    } else if (argument == "-o" || argument == "--cells" || argument == "--scale" ||
               argument == "--skipped" || argument == "--array-map" || argument == "--grid" ||
               argument == "--reference") {
      if (!has_value) return refused(argument + " needs a value");
      const std::string value = arguments[++k];
      if (argument == "-o") options.output = value;
      if (argument == "--cells") options.cells = value;
      if (argument == "--skipped") options.skipped = value;
      if (argument == "--array-map") options.array_map = value;
      if (argument == "--grid") options.grid = value;
      if (argument == "--reference") options.reference = value;
      if (argument == "--scale") {
        // One strict reading: digits, a point, an exponent; no spaces, no
        // sign, no hexadecimal. Coordinates up to ten million pixels times
        // the scale must stay ordinary numbers in the tables: no infinity, no
        // underflow to 0.
        const char* last = value.data() + value.size();
        const auto [end, error] =
            std::from_chars(value.data(), last, options.scale, std::chars_format::general);
        scale_given = true;
        if (value.empty() || error != std::errc() || end != last || !(options.scale >= kMinScale) ||
            !(options.scale <= kMaxScale)) {
          return refused("--scale needs a number from 0.001 to 1000000, not " +
                         quoted_notation(value));
        }
      }
    } else if (argument == "--background") {
      if (!has_value) return refused(argument + " needs a value");
      const std::string value = arguments[++k];
      if (value == "auto")
        options.background = BackgroundMode::automatic;
      else if (value == "as-is")
        options.background = BackgroundMode::as_is;
      else if (value == "invert")
        options.background = BackgroundMode::invert;
      else if (value == "balance")
        options.background = BackgroundMode::balance;
      else
        return refused("--background takes auto, as-is, invert or balance, not " +
                       quoted_notation(value));
    } else if (argument == "--detection") {
      if (!has_value) return refused(argument + " needs a value");
      const std::string value = arguments[++k];
      if (value == "exact")
        options.detection = DetectionMode::exact;
      else if (value == "robust")
        options.detection = DetectionMode::robust;
      else
        return refused("--detection takes exact or robust, not " + quoted_notation(value));
    } else if (argument == "--level" || argument == "--max-side" || argument == "--cut-level") {
      if (!has_value) return refused(argument + " needs a value");
      const std::string value = arguments[++k];
      const std::optional<uint64_t> number = whole_number(value, 1000000);
      const uint32_t least = argument == "--max-side" ? 1000 : 0;
      const uint32_t most = argument == "--max-side" ? 1000000 : 1000;
      if (!number || *number < least || *number > most) {
        return refused(argument + " needs a whole number from " + std::to_string(least) + " to " +
                       std::to_string(most) + ", not " + quoted_notation(value));
      }
      if (argument == "--level") scan.level = static_cast<uint32_t>(*number);
      if (argument == "--max-side") scan.max_side = static_cast<uint32_t>(*number);
      if (argument == "--cut-level") scan.cut_level = static_cast<uint32_t>(*number);
      parsed.scan_option = true;
    } else if (argument == "--channel") {
      if (!has_value) return refused(argument + " needs a value");
      const std::string value = arguments[++k];
      if (value.empty() || value.size() > 200)
        return refused("--channel takes a channel's number (from 0) or its name");
      scan.channel = value;
      parsed.scan_option = true;
    } else if (argument == "--cell-format") {
      if (!has_value) return refused(argument + " needs a value");
      const std::string value = arguments[++k];
      if (value == "png")
        scan.cell_format = CellFormat::png;
      else if (value == "ome-tiff")
        scan.cell_format = CellFormat::ome_tiff;
      else
        return refused("--cell-format takes png or ome-tiff, not " + quoted_notation(value));
      parsed.scan_option = true;
    } else if (argument == "--cut") {
      options.cut = true;
    } else if (argument == "--index-only") {
      options.index_only = true;
    } else if (argument == "--") {
      for (++k; k < count; ++k) options.slides.push_back(arguments[k]);
    } else if (!argument.empty() && argument[0] == '-') {
      return unknown_option(argument);
    } else {
      options.slides.push_back(argument);
    }
  }
  if (scan.cut_level && !options.cut) return refused("--cut-level needs --cut");
  const bool ome_tiff = scan.cell_format == CellFormat::ome_tiff;
  if (ome_tiff && !options.cut) return refused("--cell-format needs --cut");
  if (ome_tiff && options.slides.empty())
    return refused("--cell-format ome-tiff cuts whole-slide scans: name them after the options");
  if (!options.grid.empty() && !options.reference.empty())
    return refused("--grid and --reference cannot go together: a given grid is cut as it is");
  // A scan's coordinates are scaled to level 0 by its own level: a scale on
  // top would multiply twice.
  for (const std::string& slide : options.slides) {
    if (ome_tiff && !is_scan(slide)) {
      return refused("--cell-format ome-tiff cuts whole-slide scans; " + quoted_notation(slide) +
                     " is a PNG slide, whose cells are PNG");
    }
    if (scale_given && is_scan(slide)) {
      return refused("--scale is for PNG slides exported from a scan's level; " +
                     quoted_notation(slide) +
                     " is read as a scan, whose coordinates are in level-0 pixels already");
    }
  }
  return parsed;
}

}  // namespace tmacut
