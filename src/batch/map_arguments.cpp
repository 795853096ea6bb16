/*
 * Turns the command line into a MapArguments through one table, kMapOptions, which also supplies
 * the help text and the names a misspelling is compared with. Each option's reader writes into a
 * shared Reading: scan settings and paths go straight into the result, while scale, detection,
 * background, stains and DAB levels wait in a MapRequest. After the loop, checked_request judges
 * that request and calls back into scale_in_range, apply_stains and apply_dab_levels here. Rules
 * that join several options come after that, since they need every argument read. The first
 * refusal ends the parse.
 */
#include "batch/map_arguments.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "batch/map_request.hpp"
#include "batch/option_values.hpp"
#include "common/expected.hpp"
#include "common/number_text.hpp"
#include "common/path_text.hpp"
#include "common/text_lines.hpp"

namespace tmacut {

namespace {

// What an option's value did: nothing wrong, or the refusal's line.
using Applied = Expected<void>;

// The arguments as read so far.
struct Reading {
  // Returned on success, and also when help or version is asked for. A refusal is built as a fresh
  // MapArguments, so half-read options never go out with it.
  MapArguments parsed;
  MapRequest request;  // what the values ask for, checked once they are all read
  // Kept apart from the number because an explicit "--scale 1" must still be refused with scans,
  // though it equals the default.
  bool scale_given = false;
  // Both are only noted while reading, so the conflict between them is found whichever comes first
  // on the line.
  bool no_measures = false, measures_set = false;  // --no-measures; --stains or --dab-levels
};

// Checks the notation only. The range is left to checked_request, which calls scale_in_range once
// all arguments are read.
Applied read_scale(Reading& reading, const std::string& value) {
  // One strict reading: digits, a point, an exponent; no spaces, no sign, no
  // hexadecimal. Coordinates up to ten million pixels times the scale must
  // stay ordinary numbers in the tables: no infinity, no underflow to 0.
  double& scale = reading.request.scale;
  const char* last = value.data() + value.size();
  // from_chars also accepts a leading minus, "inf" and "nan". Those pass here and are turned away
  // by the range check. A number too large for a double, such as 1e999, comes back as an error.
  const auto [end, error] = std::from_chars(value.data(), last, scale, std::chars_format::general);
  reading.scale_given = true;
  // from_chars stops at the first character it cannot use, so "2x" reads as 2 with end before
  // last. Comparing the two refuses trailing text.
  if (value.empty() || error != std::errc() || end != last)
    return unexpected("--scale needs a number from 0.001 to 1000000, not " +
                      quoted_notation(value));
  return {};
}

// The name is stored unjudged. While the option is absent the request holds no background, and
// checked_request then leaves the choice open instead of filling in a mode.
Applied read_background(Reading& reading, const std::string& value) {
  reading.request.background = value;
  return {};
}

// Any text is accepted here; an unknown name is refused by checked_request after the loop.
Applied read_detection(Reading& reading, const std::string& value) {
  reading.request.detection = value;
  return {};
}

// A scan's level or size: a whole number within [least, most].
constexpr char kLevel[] = "--level", kMaxSide[] = "--max-side", kCutLevel[] = "--cut-level";
// The table holds plain function pointers, so the bounds, the target field and the option's name
// are template arguments. The names are arrays at namespace scope because a string literal cannot
// be a template argument.
template <uint32_t least, uint32_t most, auto field, const char* name>
Applied read_scan_number(Reading& reading, const std::string& value) {
  const std::optional<uint64_t> number = whole_number(value, 1000000);
  // Both bounds are included: with least 1000, "--max-side 1000" is taken and 999 is refused. Text
  // that gives no number ends in the same message.
  if (!number || *number < least || *number > most) {
    return unexpected(std::string(name) + " needs a whole number from " + std::to_string(least) +
                      " to " + std::to_string(most) + ", not " + quoted_notation(value));
  }
  // The cast loses nothing, because the number is at most `most`, itself a uint32_t.
  reading.parsed.scan.*field = static_cast<uint32_t>(*number);
  // Records that a scan setting was given, even when its value equals the default.
  reading.parsed.scan_option = true;
  return {};
}

Applied read_channel(Reading& reading, const std::string& value) {
  // Only the length is judged, in bytes. Whether the text is a channel's number or a name is not
  // decided here.
  if (value.empty() || value.size() > 200)
    return unexpected("--channel takes a channel's number (from 0) or its name");
  reading.parsed.scan.channel = value;
  reading.parsed.scan_option = true;
  return {};
}

// Unlike the detection and the background, the name is converted at once, so an unknown format is
// refused before any fault checked_request would find.
Applied read_cell_format(Reading& reading, const std::string& value) {
  const std::optional<CellFormat> format = cell_format_of_name(value);
  if (!format)
    return unexpected("--cell-format takes png or ome-tiff, not " + quoted_notation(value));
  reading.parsed.scan.cell_format = *format;
  reading.parsed.scan_option = true;
  return {};
}

// A text option's value kept as it is.
template <auto field>
Applied read_text_value(Reading& reading, const std::string& value) {
  // A repeated option overwrites the earlier value, so the last one wins.
  reading.parsed.options.*field = value;
  return {};
}

Applied read_no_measures(Reading& reading, const std::string&) {
  reading.no_measures = true;
  return {};
}

// Exactly `count` numbers joined by ",", each read as decimal_number reads.
std::optional<std::vector<float>> read_numbers(const std::string& value, size_t count) {
  // An accepted result holds exactly `count` numbers, so callers index it without checking its
  // size.
  const std::vector<std::string_view> fields = split_fields(value, ',');
  // "0.2,0.4" read with a count of 3 gives two fields and so no result, never a partly filled one.
  if (fields.size() != count) return std::nullopt;
  std::vector<float> numbers;
  for (const std::string_view field : fields) {
    const std::optional<double> number = decimal_number(field);
    // The test is made on the float, since a finite double can be too large for it: 1e39 lies
    // beyond a float's largest value, about 3.4e38, and becomes infinity.
    if (!number || !std::isfinite(static_cast<float>(*number))) return std::nullopt;
    numbers.push_back(static_cast<float>(*number));
  }
  return numbers;
}

// The settings of the measures, made when an option first sets them.
Applied read_stains(Reading& reading, const std::string& value) {
  // Only the text is kept. apply_stains reads it later through checked_request, so a bad value is
  // reported after the loop and not at this argument.
  reading.request.stains = value;
  reading.measures_set = true;
  return {};
}

Applied read_dab_levels(Reading& reading, const std::string& value) {
  // Kept as text in the same way, for apply_dab_levels.
  reading.request.dab_levels = value;
  reading.measures_set = true;
  return {};
}

// Flags can only be turned on, and repeating one changes nothing. The value passed in is empty and
// ignored.
template <auto field>
Applied set_flag(Reading& reading, const std::string&) {
  reading.parsed.options.*field = true;
  return {};
}

// Every option once: what parsing does with it, the help's words for it and
// the names a misspelling is matched against. `value` names the option's
// value in the help, or is null for a flag; --help and --version, read
// before the rest, have no reading.
struct MapOption {
  // The full spelling with its dashes; parsing compares it exactly, so abbreviations do not match.
  const char* name;
  const char* value;
  // A null reader keeps an entry in the help while the lookup in parse_map_arguments passes over
  // it.
  Applied (*read)(Reading&, const std::string&);
  const char* help;  // its lines, each after the first indented by the help
};

// The help lists the options in this order. An entry with a value name makes the parser take the
// next argument as its value, so that column steers parsing as well as the help. A new option
// needs its entry here and a reader.
constexpr MapOption kMapOptions[] = {
    {"-o", "DIR", read_text_value<&MapOptions::output>,
     "where to write (default ./map, created when missing)"},
    {"--cells", "DIR", read_text_value<&MapOptions::cells>,
     "where tmacut wrote the cell images, for the page's gallery (default ./output)"},
    {"--scale", "F", read_scale,
     "multiply the TSV and GeoJSON coordinates by F (0.001 to 1000000): for a\n"
     "PNG exported from a scan's level, that level's downsample, to lay them over\n"
     "the original scan (default 1); refused with scans, which are scaled already"},
    {"--cut", nullptr, set_flag<&MapOptions::cut>,
     "also cut the cells into the cells folder (created when missing), the\n"
     "same files tmacut writes, from the same decoding as the map"},
    {"--detection", "D", read_detection,
     "how cores are found: robust (the default, for real slides: tissue by\n"
     "its stain, touching cores split, pale cores found on the lattice) or\n"
     "exact (tmacut's own detection, a grey threshold and region areas)"},
    {"--background", "M", read_background,
     "before detection: as-is (the default of the exact detection, as\n"
     "tmacut), auto (the robust detection's default: a white background as\n"
     "it is, a dark one inverted, a grey or tinted one balanced), invert or\n"
     "balance; cells keep the slide's own colours"},
    {"--level", "N", read_scan_number<0, 1000, &ScanOptions::level, kLevel>,
     "of a whole-slide scan (any slide but a PNG: tiled or pyramidal TIFF,\n"
     "OME-TIFF, or what OpenSlide reads), read pyramid level N (0 is the\n"
     "finest); its downsample scales the TSV and GeoJSON to level 0"},
    {"--max-side", "P", read_scan_number<1000, 1000000, &ScanOptions::max_side, kMaxSide>,
     "without --level, read the first level whose larger side is at most P\n"
     "pixels (1000 to 1000000, default 20000), or the smallest, shrunk to fit"},
    {"--cut-level", "N", read_scan_number<0, 1000, &ScanOptions::cut_level, kCutLevel>,
     "with --cut, cut a scan's cells from level N (0 for full resolution),\n"
     "each square scaled to that level, reading only the regions needed"},
    {"--channel", "C", read_channel,
     "of a multiplexed scan (an OME-TIFF of one page per channel), detect on\n"
     "channel C, by number (from 0) or name (default: the first named like DNA,\n"
     "DAPI or Hoechst, else 0); it is shown scaled by its 0.1 to 99.9\n"
     "percentiles, bright cores on dark, and inverted for detection"},
    {"--cell-format", "F", read_cell_format,
     "with --cut, png (the default) or ome-tiff: one <stem>_<cell>.ome.tif\n"
     "per cell with every channel of the scan at its own depth, cut from level\n"
     "0 (or --cut-level), tiled with a pyramid when larger than 1024 pixels,\n"
     "its OME-XML naming the channels, the pixel size and the cell's place;\n"
     "past the slide's edge 0 for fluorescence, white for bright-field"},
    {"--no-measures", nullptr, read_no_measures,
     "leave out each core's QC flags and stain measures (the cells' qc, od_*,\n"
     "dab_* and channel columns stay empty): a little faster"},
    {"--stains", "S", read_stains,
     "the stains a bright-field core is measured by: h-dab (the default,\n"
     "haematoxylin and DAB) or h-e (and eosin), by the standard vectors, or\n"
     "either with two stains' own red, green and blue optical densities\n"
     "(h-dab:0.65,0.70,0.29,0.27,0.57,0.78), or with :slide, estimated from the\n"
     "slide's own cores where they give two stains near the standard ones"},
    {"--dab-levels", "W,M,S", read_dab_levels,
     "the DAB densities at which weak, moderate and strong staining start\n"
     "(default 0.2,0.4,0.6): the positive share and the H-score"},
    {"--index-only", nullptr, set_flag<&MapOptions::index_only>,
     "write only index.html, from the maps a run for each slide left in DIR"},
    {"--array-map", "F", read_text_value<&MapOptions::array_map>,
     "the case at each place of the array (CSV or TSV: \"row,column,case_id\"\n"
     "lines, or a grid of case IDs under column numbers); a slide whose grid\n"
     "does not fit it is flagged"},
    {"--skipped", "F", read_text_value<&MapOptions::skipped>,
     "list on the page the slides that F names, one \"name<TAB>reason\" a line,\n"
     "as slides that were not cut"},
    {"--grid", "FILE", read_text_value<&MapOptions::grid>,
     "cut the grid FILE gives (a .qptma, as tmacut-map writes it or QuPath\n"
     "exports it after cores were moved, resized, renamed or set missing, or a\n"
     "<stem>_cells.tsv): the slide is not searched; each place is a cell with\n"
     "the file's name, centre and size (level-0 pixels for scans)"},
    {"--reference", "REF", read_text_value<&MapOptions::reference>,
     "name the cores of every slide by the grid of REF, a serial section of\n"
     "the same block: its .qptma or cell table, or its slide (mapped first).\n"
     "Cores are found as usual, the reference's grid is laid on them (shifted,\n"
     "turned, scaled, mirrored), and every place gets the reference's name"},
    {"--help", nullptr, nullptr, "this text"},
    {"--version", nullptr, nullptr, "the version"},
};

// Edits (insertions, deletions, changes) from one text to the other.
size_t edit_distance(const std::string& a, const std::string& b) {
  // One row of the usual edit-distance table is enough: after round i, row[j] is the distance from
  // the first i characters of a to the first j of b. From "ab" to "b", the row goes from 0,1 to
  // 1,1 and then 2,1, so the distance is 1.
  std::vector<size_t> row(b.size() + 1);
  // From an empty text, reaching j characters takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the upper-left neighbour, which the update of the row would otherwise have
    // overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The three choices are a deletion, an insertion, and a change that costs nothing when the
      // characters agree.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// One line, and the nearest option when one is near: the whole help would
// push the mistake off the screen.
MapArguments unknown_option(const std::string& argument) {
  // What a lab may type for a detection's name.
  static constexpr std::pair<std::string_view, const char*> kMeant[] = {
      {"--robust", "--detection robust"},
      {"--detect", "--detection robust"},
      {"--exact", "--detection exact"},
  };
  // These spellings must match exactly. A hit stands: with nearest set, the loop below uses best
  // as the distance, so nothing replaces it.
  const char* nearest = nullptr;
  for (const auto& [typed, meant] : kMeant)
    if (argument == typed) nearest = meant;
  size_t best = 3;  // more edits than 2 is no misspelling
  for (const MapOption& option : kMapOptions) {
    const size_t distance = nearest == nullptr ? edit_distance(argument, option.name) : best;
    if (distance < best) best = distance, nearest = option.name;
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
  // Starts from an empty MapArguments, so the caller sees only the refusal and none of the options
  // read before it.
  MapArguments refusal;
  refusal.action = MapArguments::Action::refuse;
  refusal.message = message;
  refusal.show_usage = true;
  return refusal;
}

}  // namespace

// Both ends are included. A NaN fails the comparisons and is therefore out of range.
bool scale_in_range(double scale) {
  return scale >= kLeastScale && scale <= kMostScale;
}

// Takes a bare pair name, a pair with ":slide", or a pair with six numbers. The settings are
// written only once the value is accepted, so a refusal leaves them as they were. The message
// starts without the option's name, which refusal_text puts in front.
Expected<void> apply_stains(AssessmentSettings& settings, const std::string& value) {
  if (value == "h-dab" || value == "h-e") {
    settings.pair = value == "h-dab" ? StainPair::haematoxylin_dab : StainPair::haematoxylin_eosin;
    // Each accepted form sets all three fields, so own vectors and vectors from the slide are
    // never both in force, whatever the settings held before.
    settings.vectors.reset();
    settings.vectors_from_slide = false;
    return {};
  }
  // Two stains' own vectors: "h-dab:R,G,B,R,G,B" or "h-e:...", or the
  // slide's: "h-dab:slide".
  const size_t colon = value.find(':');
  // Without a colon the pair is the whole value.
  const std::string pair = value.substr(0, std::min(colon, value.size()));
  if ((pair == "h-dab" || pair == "h-e") && colon != std::string::npos &&
      value.substr(colon + 1) == "slide") {
    settings.pair = pair == "h-dab" ? StainPair::haematoxylin_dab : StainPair::haematoxylin_eosin;
    settings.vectors.reset();
    settings.vectors_from_slide = true;
    return {};
  }
  // An unknown bare name has no colon and gives no numbers, so it falls through to the refusal
  // below.
  const std::optional<std::vector<float>> numbers =
      colon == std::string::npos ? std::nullopt : read_numbers(value.substr(colon + 1), 6);
  std::optional<StainVectors> vectors;
  if (numbers)
    vectors = stain_vectors({(*numbers)[0], (*numbers)[1], (*numbers)[2]},
                            {(*numbers)[3], (*numbers)[4], (*numbers)[5]});
  // The pair's name is tested here for every form not yet accepted, so "x:slide" and six good
  // numbers after an unknown pair are refused too.
  if ((pair != "h-dab" && pair != "h-e") || !vectors)
    return unexpected(
        "takes h-dab, h-e, or either with two stains' red, green and blue densities "
        "(h-dab:0.65,0.70,0.29,0.27,0.57,0.78) or with :slide, not " +
        quoted_notation(value));
  // The pair is one of the two names by now, so whatever is not h-dab is h-e.
  settings.pair = pair == "h-dab" ? StainPair::haematoxylin_dab : StainPair::haematoxylin_eosin;
  settings.vectors = vectors;
  settings.vectors_from_slide = false;
  return {};
}

std::string map_options_help() {
  std::string help;
  for (const MapOption& option : kMapOptions) {
    std::string label = std::string("  ") + option.name;
    // "  --scale F" has 11 characters and gets 5 spaces to reach column 16; "  --cell-format F"
    // has 17 and gets two.
    if (option.value != nullptr) label += std::string(" ") + option.value;
    // The words start in one column, or two spaces after a longer name.
    label += std::string(label.size() < 16 ? 16 - label.size() : 2, ' ');
    std::string_view words = option.help;
    for (bool first = true; !words.empty(); first = false) {
      // The last line has no newline, so find returns npos and the minimum ends the line at the
      // text's end.
      const size_t end = std::min(words.find('\n'), words.size());
      help += (first ? label : std::string(16, ' ')) + std::string(words.substr(0, end)) + "\n";
      // Skips the newline as well. The limit matters on the last line, where end + 1 would remove
      // more than is left.
      words.remove_prefix(std::min(end + 1, words.size()));
    }
  }
  return help;
}

MapArguments parse_map_arguments(const std::vector<std::string>& arguments,
                                 const std::function<bool(const std::string&)>& is_scan) {
  Reading reading;
  // A reference into reading, so what the loop stores and what the option readers store land in
  // the same object.
  MapArguments& parsed = reading.parsed;
  MapOptions& options = parsed.options;
  ScanOptions& scan = parsed.scan;
  const size_t count = arguments.size();
  for (size_t k = 0; k < count; ++k) {
    const std::string& argument = arguments[k];
    // Help wins over whatever follows it, but a mistake earlier on the line is refused first.
    // After an option that needs a value, "--help" is taken as that value.
    if (argument == "--help" || argument == "-h") {
      parsed.action = MapArguments::Action::help;
      return parsed;
    }
    if (argument == "--version") {
      parsed.action = MapArguments::Action::version;
      return parsed;
    }
    // Everything after a bare "--" is a slide, which allows slide names that start with a dash.
    if (argument == "--") {
      for (++k; k < count; ++k) options.slides.push_back(arguments[k]);
      break;
    }
    if (argument.empty() || argument[0] != '-') {
      options.slides.push_back(argument);
      continue;
    }
    // --name=value, as GNU programs take it, or --name value.
    const size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    const std::string name = argument.substr(0, equals);
    const auto option =
        std::find_if(std::begin(kMapOptions), std::end(kMapOptions),
                     [&](const MapOption& o) { return o.read != nullptr && name == o.name; });
    if (option == std::end(kMapOptions)) return unknown_option(name);
    std::string value;
    // A flag with "=" is refused rather than having its value dropped unseen.
    if (option->value == nullptr && equals != std::string::npos)
      return refused(name + " takes no value");
    if (equals != std::string::npos) {
      // Only the first "=" separates, so "--grid=a=b" gives the value "a=b".
      value = argument.substr(equals + 1);
    } else if (option->value != nullptr) {
      if (k + 1 == count) return refused(argument + " needs a value");
      // Steps over the value so that the loop does not read it as an argument. It is taken even
      // when it starts with a dash.
      value = arguments[++k];
    }
    if (const Applied applied = option->read(reading, value); !applied)
      return refused(applied.error());
  }
  const bool scale_given = reading.scale_given;
  // Tested before checked_request, which does not look at the stains or DAB levels when measures
  // are off and so would not report the conflict.
  if (reading.no_measures && reading.measures_set)
    return refused("--no-measures leaves out the measures --stains and --dab-levels set");
  // The values both front ends take, by their one set of rules.
  MapRequest& request = reading.request;
  request.measures = !reading.no_measures;
  // The request learns only whether a grid and a reference were named, which is all its rule
  // against using both needs. The paths stay in the options.
  request.grid = !options.grid.empty();
  request.reference = !options.reference.empty();
  const Expected<CheckedRequest, RequestRefusal> checked = checked_request(request);
  if (!checked) return refused(refusal_text(checked.error(), true));
  options.detection = checked->detection;
  options.background = checked->background;
  options.scale = checked->scale;
  // Empty with --no-measures.
  options.assessment = checked->assessment;
  if (scan.cut_level && !options.cut) return refused("--cut-level needs --cut");
  // Only ome-tiff brings the following demands; "--cell-format png" without --cut passes.
  const bool ome_tiff = scan.cell_format == CellFormat::ome_tiff;
  if (ome_tiff && !options.cut) return refused("--cell-format needs --cut");
  if (ome_tiff && options.slides.empty())
    return refused("--cell-format ome-tiff cuts whole-slide scans: name them after the options");
  // A scan's coordinates are scaled to level 0 by its own level: a scale on
  // top would multiply twice.
  for (const std::string& slide : options.slides) {
    // is_scan is asked only when ome-tiff or an explicit scale makes the answer matter; other runs
    // never call it.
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
  // The move is needed because returning a member of a local object would otherwise copy it. The
  // action is still its default, run.
  return std::move(reading.parsed);
}

// The settings change only when all three levels hold. The levels must rise strictly, so
// "0.2,0.2,0.6" is refused, while a strong level of exactly 5 is accepted.
Expected<void> apply_dab_levels(AssessmentSettings& settings, const std::string& value) {
  const std::optional<std::vector<float>> levels = read_numbers(value, 3);
  if (!levels || !((*levels)[0] > 0) || !((*levels)[0] < (*levels)[1]) ||
      !((*levels)[1] < (*levels)[2]) || !((*levels)[2] <= 5))
    return unexpected(
        "takes three rising DAB densities above 0 and up to 5 (weak, moderate, strong: "
        "0.2,0.4,0.6), not " +
        quoted_notation(value));
  settings.weak_dab = (*levels)[0];
  settings.moderate_dab = (*levels)[1];
  settings.strong_dab = (*levels)[2];
  return {};
}

}  // namespace tmacut
