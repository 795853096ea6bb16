#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/progress_line.hpp"
#include "map/slide_map.hpp"
#include "preparation/background.hpp"
#include "slides/slide_formats.hpp"
#include "slides/slide_reader.hpp"

namespace tmacut {

struct MapOptions {
  std::string output = "map";       // -o: where the maps and index.html go
  std::string cells = "output";     // --cells: where tmacut wrote the cell images
  double scale = 1.0;               // --scale: coordinates of the TSV and GeoJSON times this
  std::vector<std::string> slides;  // none: ./input/*.png as tmacut lists them
  bool index_only = false;          // --index-only: the page from maps already in `output`
  std::string skipped;              // --skipped: a file of "name<TAB>reason" lines for the page
  std::string array_map;            // --array-map: the case at each place of the array
  bool cut = false;                 // --cut: also cut the cells into `cells`, as tmacut does
  // --background; unset: as-is for the exact detection, auto for the robust one
  std::optional<BackgroundMode> background;
  DetectionMode detection = DetectionMode::robust;  // --detection
  RobustParameters robust;  // its figures: the defaults but in a sweep (tools/map_with_figures)
  std::string grid;         // --grid: cut the grid this .qptma or cell table gives
  std::string reference;    // --reference: name cores by this section's grid (file or slide)
  SlideFormats formats = png_formats();  // how each slide is read: the first that claims it
  // Each core's QC flags and stain measures (--stains, --dab-levels); none
  // with --no-measures.
  std::optional<AssessmentSettings> assessment = AssessmentSettings{};
};

// For each slide: <stem>_map.svg, <stem>_cells.tsv and <stem>_cells.geojson in
// options.output, then index.html for the batch. A slide that cannot be cut is
// reported on standard error and mapped as far as it goes; the run goes on.
// With index_only, only index.html is written, from the <stem>_cells.tsv and
// <stem>_record.json files a run for each slide left in options.output.
// Slides that `skipped` lists are shown on the page with their reason, as
// slides that were not cut. With `grid`, no slide is searched: the file's
// places are the cells. With `reference`, each slide's cores are named by
// the reference's grid (a reference slide is mapped first). Returns the
// exit status: 0, or 1 when any slide failed or was skipped; 2, before
// anything is read, when two slides share a stem.
int run_map(const MapOptions& options, ProgressLine& status);

// The slide a grid file was written for by tmacut-map: its stem, when the
// slide's record lies beside it; "" for any other file. A slide cut by
// another's grid is told so.
std::string grid_written_for(const std::string& path);

// Why a reference table tmacut-map wrote names no place: its slide could not
// be cut (the record beside it says so); none for any other file. Slides are
// then named by their own grids, each told so.
std::optional<std::string> reference_not_cut(const std::string& path);

// One slide as a front end asks for it: its file (or the reader in
// `options`) and stem, how it is mapped, why the reference asked for names
// no place (as reference_not_cut says; empty when it does, or none was
// asked for), and the array map to lay on its cells (or none).
struct AskedSlide {
  std::string path, stem;
  SlideMapOptions options;
  std::string reference_unavailable;
  const ArrayMap* array_map = nullptr;
};

// The one call by which tmacut-map and the Python module map a slide:
// map_slide, then, for a slide mapped by its own grid because its
// reference names no place, that told first among its warnings (and to be
// checked), then the array map laid on its cells. A failure is kept in the
// map, as map_slide keeps it.
SlideMap map_asked_slide(const AskedSlide& asked);

}  // namespace tmacut
