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
#include "slides/scan/scan_reader.hpp"
#endif

namespace {

// The synopsis; the options follow (map_options_help), then the exit status.
constexpr const char* kUsage =
    "usage: tmacut-map [-o DIR] [--cells DIR] [--cut] [--detection D] [--background MODE]\n"
    "                  [--scale F]\n"
    "                  [--array-map F] [--index-only] [--skipped F]\n"
    "                  [--grid FILE | --reference REF]\n"
    "                  [--level N | --max-side PIXELS] [--cut-level N]\n"
    "                  [--channel C] [--cell-format png|ome-tiff] [--] [SLIDE ...]\n"
    "\n"
    "For real slides, from the folder whose input/ holds them:\n"
    "  tmacut-map --cut --cells output    cells in output/, maps and the page in map/\n"
    "then open map/index.html: each slide is cut, check (open its map) or not cut.\n"
    "\n"
    "Writes, for each slide, DIR/<stem>_map.svg (the slide with every cell tmacut cuts),\n"
    "DIR/<stem>_cells.tsv and DIR/<stem>_cells.geojson (the cells' squares, for slide\n"
    "viewers), DIR/<stem>.qptma (the grid for QuPath's TMA importer), then DIR/index.html\n"
    "for the batch. Without slides, maps ./input/*.png as tmacut lists them.\n"
    "\n";
// Printed last by --help. It has to agree with main: 2 from a refused command line, 1 after a
// caught exception, otherwise what run_map returns.
constexpr const char* kExitStatus =
    "\n"
    "Exit status: 0, or 1 when any slide could not be mapped, 2 for a wrong argument or two\n"
    "slides with the same stem.\n";

// Whether tmacut-map reads `path` as a whole-slide scan rather than a PNG.
bool slide_is_scan(const std::string& path) {
#ifdef TMACUT_HAVE_SCANS
  return tmacut::is_scan_path(path);
#else
  (void)path;
  // Without scan support no path counts as a scan, whatever its ending.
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
      std::fputs((std::string(kUsage) + tmacut::map_options_help() + kExitStatus).c_str(), stdout);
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
  options.formats = tmacut::scan_and_png_formats(scan);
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
