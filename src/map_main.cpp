// tmacut-map: a map of every slide (SVG), the cells' coordinates for slide
// viewers (TSV, GeoJSON) and a batch page (index.html), from the same
// detection and grid that tmacut cuts by.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/map_arguments.hpp"
#include "batch/run_map.hpp"
#include "common/failure.hpp"
#include "common/interrupt_cleanup.hpp"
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
    "                  [--level N | --max-side PIXELS] [--cut-level N]\n"
    "                  [--channel C] [--cell-format png|ome-tiff] [--] [SLIDE ...]\n"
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
    "  --channel C   of a multiplexed scan (an OME-TIFF of one page per channel), detect on\n"
    "                channel C, by number (from 0) or name (default: the first named like DNA,\n"
    "                DAPI or Hoechst, else 0); it is shown scaled by its 0.1 to 99.9\n"
    "                percentiles, bright cores on dark, and inverted for detection\n"
    "  --cell-format F  with --cut, png (the default) or ome-tiff: one <stem>_<cell>.ome.tif\n"
    "                per cell with every channel of the scan at its own depth, cut from level\n"
    "                0 (or --cut-level), tiled with a pyramid when larger than 1024 pixels,\n"
    "                its OME-XML naming the channels, the pixel size and the cell's place;\n"
    "                past the slide's edge 0 for fluorescence, white for bright-field\n"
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

// Whether tmacut-map reads `path` as a whole-slide scan rather than a PNG.
bool slide_is_scan(const std::string& path) {
#ifdef TMACUT_HAVE_SCANS
  return tmacut::is_scan_path(path);
#else
  (void)path;
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  tmacut::remove_temporary_files_on_interrupt(
      "tmacut-map: interrupted: the maps and cells written before stay, and none is left "
      "half-written; the page, index.html, is written only when a run ends\n");
  const tmacut::MapArguments parsed =
      tmacut::parse_map_arguments(std::vector<std::string>(argv + 1, argv + argc), slide_is_scan);
  switch (parsed.action) {
    case tmacut::MapArguments::Action::help:
      std::fputs(kUsage, stdout);
      return 0;
    case tmacut::MapArguments::Action::version:
      std::puts("tmacut-map " TMACUT_VERSION);
      return 0;
    case tmacut::MapArguments::Action::refuse:
      // The line that says what is wrong stays in sight: the options are one
      // command away, not fifty lines below it.
      std::fprintf(stderr, "tmacut-map: %s\n%s", parsed.message.c_str(),
                   parsed.show_usage ? "tmacut-map --help lists the options\n" : "");
      return 2;
    case tmacut::MapArguments::Action::run:
      break;
  }
  tmacut::MapOptions options = parsed.options;
  [[maybe_unused]] const tmacut::ScanOptions& scan = parsed.scan;
#ifdef TMACUT_HAVE_SCANS
  options.readers = [scan](const std::string& path) -> std::unique_ptr<tmacut::SlideReader> {
    if (!tmacut::is_read_through_libvips(path)) return nullptr;
    return tmacut::scan_reader(path, scan);
  };
#else
  if (parsed.scan_option) {
    std::fprintf(stderr,
                 "tmacut-map: this tmacut-map was built without libvips: it reads PNG slides "
                 "only\n%s",
                 kUsage);
    return 2;
  }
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
