// tmacut-map: a map of every slide (SVG), the cells' coordinates for slide
// viewers (TSV, GeoJSON) and a batch page (index.html), from the same
// detection and grid that tmacut cuts by.
#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/run_map.hpp"
#include "common/failure.hpp"
#include "common/interrupt_cleanup.hpp"
#include "common/number_text.hpp"
#include "common/path_text.hpp"
#ifdef TMACUT_HAVE_SCANS
#include "scan/scan_reader.hpp"
#endif

namespace {

constexpr const char* kUsage =
    "usage: tmacut-map [-o DIR] [--cells DIR] [--cut] [--detection D] [--background MODE]\n"
    "                  [--scale F]\n"
    "                  [--array-map F] [--index-only] [--skipped F]\n"
    "                  [--grid FILE | --reference REF]\n"
    "                  [--level N | --max-side PIXELS] [--cut-level N] [--] [SLIDE ...]\n"
    "\n"
    "Writes, for each slide, DIR/<stem>_map.svg (the slide with every cell tmacut cuts),\n"
    "DIR/<stem>_cells.tsv and DIR/<stem>_cells.geojson (the cells' squares, for slide\n"
    "viewers), DIR/<stem>.qptma (the grid for QuPath's TMA importer), then DIR/index.html\n"
    "for the batch. Without slides, maps ./input/*.png as tmacut lists them.\n"
    "\n"
    "  -o DIR        where to write (default ./map, created when missing)\n"
    "  --cells DIR   where tmacut wrote the cell images, for the page's gallery (default "
    "./output)\n"
    "  --scale F     multiply the TSV and GeoJSON coordinates by F (0.001 to 1000000): for a\n"
    "                PNG exported from a scan's level, that level's downsample, to lay them over\n"
    "                the original scan (default 1); refused with scans, which are scaled already\n"
    "  --cut         also cut the cells into the cells folder (created when missing), the\n"
    "                same files tmacut writes, from the same decoding as the map\n"
    "  --detection D how cores are found: exact (the default: tmacut's own detection, a\n"
    "                grey threshold and region areas) or robust (for real slides: tissue\n"
    "                by its stain, touching cores split, pale cores found on the lattice)\n"
    "  --background M  before detection: as-is (the default of the exact detection, as\n"
    "                tmacut), auto (the robust detection's default: a white background as\n"
    "                it is, a dark one inverted, a grey or tinted one balanced), invert or\n"
    "                balance; cells keep the slide's own colours\n"
    "  --level N     of a whole-slide scan (any slide but a PNG: tiled or pyramidal TIFF,\n"
    "                OME-TIFF, or what OpenSlide reads), read pyramid level N (0 is the\n"
    "                finest); its downsample scales the TSV and GeoJSON to level 0\n"
    "  --max-side P  without --level, read the first level whose larger side is at most P\n"
    "                pixels (1000 to 1000000, default 20000), or the smallest, shrunk to fit\n"
    "  --cut-level N with --cut, cut a scan's cells from level N (0 for full resolution),\n"
    "                each square scaled to that level, reading only the regions needed\n"
    "  --index-only  write only index.html, from the maps a run for each slide left in DIR\n"
    "  --array-map F the case at each place of the array (CSV or TSV: \"row,column,case_id\"\n"
    "                lines, or a grid of case IDs under column numbers); a slide whose grid\n"
    "                does not fit it is flagged\n"
    "  --skipped F   list on the page the slides that F names, one \"name<TAB>reason\" a line,\n"
    "                as slides that were not cut\n"
    "  --grid FILE   cut the grid FILE gives (a .qptma, as tmacut-map writes it or QuPath\n"
    "                exports it after cores were moved, resized, renamed or set missing, or a\n"
    "                <stem>_cells.tsv): the slide is not searched; each place is a cell with\n"
    "                the file's name, centre and size (level-0 pixels for scans)\n"
    "  --reference REF  name the cores of every slide by the grid of REF, a serial section of\n"
    "                the same block: its .qptma or cell table, or its slide (mapped first).\n"
    "                Cores are found as usual, the reference's grid is laid on them (shifted,\n"
    "                turned, scaled, mirrored), and every place gets the reference's name\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "Exit status: 0, or 1 when any slide could not be mapped, 2 for a wrong argument or two\n"
    "slides with the same stem.\n";

constexpr double kMinScale = 1e-3, kMaxScale = 1e6;

// Whether tmacut-map reads `path` as a whole-slide scan rather than a PNG.
bool slide_is_scan(const std::string& path) {
#ifdef TMACUT_HAVE_SCANS
  return tmacut::is_scan_path(path);
#else
  (void)path;
  return false;
#endif
}

// The options, for a misspelt one's nearest.
constexpr const char* kOptions[] = {"-o",           "--cells",     "--cut",       "--detection",
                                    "--background", "--scale",     "--array-map", "--index-only",
                                    "--skipped",    "--level",     "--max-side",  "--cut-level",
                                    "--grid",       "--reference", "--help",      "--version"};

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
int unknown_option(const std::string& argument) {
  const char* nearest = nullptr;
  size_t best = 3;  // more edits than 2 is no misspelling
  for (const char* option : kOptions) {
    const size_t distance = edit_distance(argument, option);
    if (distance < best) best = distance, nearest = option;
  }
  std::fprintf(stderr, "tmacut-map: unknown option %s%s; tmacut-map --help lists them\n",
               tmacut::quoted_notation(argument).c_str(),
               nearest != nullptr ? (std::string(": did you mean ") + nearest + "?").c_str() : "");
  return 2;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "tmacut-map: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  tmacut::remove_temporary_files_on_interrupt(
      "tmacut-map: interrupted: the maps and cells written before stay, and none is left "
      "half-written; the page, index.html, is written only when a run ends\n");
  tmacut::MapOptions options;
  tmacut::ScanOptions scan;
  [[maybe_unused]] bool scan_option = false;  // read only where scans are built
  bool scale_given = false;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    const bool has_value = k + 1 < argc;
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argument == "--version") {
      std::puts("tmacut-map " TMACUT_VERSION);
      return 0;
    } else if (argument == "-o" || argument == "--cells" || argument == "--scale" ||
               argument == "--skipped" || argument == "--array-map" || argument == "--grid" ||
               argument == "--reference") {
      if (!has_value) return usage_error(argument + " needs a value");
      const std::string value = argv[++k];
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
          return usage_error("--scale needs a number from 0.001 to 1000000, not " +
                             tmacut::quoted_notation(value));
        }
      }
    } else if (argument == "--background") {
      if (!has_value) return usage_error(argument + " needs a value");
      const std::string value = argv[++k];
      if (value == "auto")
        options.background = tmacut::BackgroundMode::automatic;
      else if (value == "as-is")
        options.background = tmacut::BackgroundMode::as_is;
      else if (value == "invert")
        options.background = tmacut::BackgroundMode::invert;
      else if (value == "balance")
        options.background = tmacut::BackgroundMode::balance;
      else
        return usage_error("--background takes auto, as-is, invert or balance, not " +
                           tmacut::quoted_notation(value));
    } else if (argument == "--detection") {
      if (!has_value) return usage_error(argument + " needs a value");
      const std::string value = argv[++k];
      if (value == "exact")
        options.detection = tmacut::DetectionMode::exact;
      else if (value == "robust")
        options.detection = tmacut::DetectionMode::robust;
      else
        return usage_error("--detection takes exact or robust, not " +
                           tmacut::quoted_notation(value));
    } else if (argument == "--level" || argument == "--max-side" || argument == "--cut-level") {
      if (!has_value) return usage_error(argument + " needs a value");
      const std::string value = argv[++k];
      const std::optional<uint64_t> number = tmacut::whole_number(value, 1000000);
      const uint32_t least = argument == "--max-side" ? 1000 : 0;
      const uint32_t most = argument == "--max-side" ? 1000000 : 1000;
      if (!number || *number < least || *number > most) {
        return usage_error(argument + " needs a whole number from " + std::to_string(least) +
                           " to " + std::to_string(most) + ", not " +
                           tmacut::quoted_notation(value));
      }
      if (argument == "--level") scan.level = static_cast<uint32_t>(*number);
      if (argument == "--max-side") scan.max_side = static_cast<uint32_t>(*number);
      if (argument == "--cut-level") scan.cut_level = static_cast<uint32_t>(*number);
      scan_option = true;
    } else if (argument == "--cut") {
      options.cut = true;
    } else if (argument == "--index-only") {
      options.index_only = true;
    } else if (argument == "--") {
      for (++k; k < argc; ++k) options.slides.push_back(argv[k]);
    } else if (!argument.empty() && argument[0] == '-') {
      return unknown_option(argument);
    } else {
      options.slides.push_back(argument);
    }
  }
  if (scan.cut_level && !options.cut) return usage_error("--cut-level needs --cut");
  if (!options.grid.empty() && !options.reference.empty())
    return usage_error("--grid and --reference cannot go together: a given grid is cut as it is");
  // A scan's coordinates are scaled to level 0 by its own level: a scale on
  // top would multiply twice.
  for (const std::string& slide : options.slides) {
    if (scale_given && slide_is_scan(slide)) {
      return usage_error("--scale is for PNG slides exported from a scan's level; " +
                         tmacut::quoted_notation(slide) +
                         " is read as a scan, whose coordinates are in level-0 pixels already");
    }
  }
#ifdef TMACUT_HAVE_SCANS
  options.readers = [scan](const std::string& path) -> std::unique_ptr<tmacut::SlideReader> {
    if (!tmacut::is_scan_path(path)) return nullptr;
    return tmacut::scan_reader(path, scan);
  };
#else
  if (scan_option)
    return usage_error("this tmacut-map was built without libvips: it reads PNG slides only");
#endif
  tmacut::ProgressLine status;
  try {
    return tmacut::run_map(options, status);
  } catch (const tmacut::FailureStop& stop) {
    status.clear();
    std::fprintf(stderr, "tmacut-map: %s\n", stop.message.c_str());
  } catch (const std::exception& error) {
    status.clear();
    std::fprintf(stderr, "tmacut-map: %s\n", error.what());
  }
  return 1;
}
