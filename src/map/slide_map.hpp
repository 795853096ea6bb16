#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/failure.hpp"
#include "detection/detect_cores.hpp"
#include "grid/grid_layout.hpp"
#include "grid/lattice/robust_grid.hpp"
#include "grid/reference/fit_reference_grid.hpp"
#include "measures/core_assessment.hpp"
#include "preparation/background.hpp"
#include "records/array_map.hpp"
#include "records/cell_records.hpp"
#include "records/grid_file.hpp"
#include "records/map_warning.hpp"
#include "slides/slide_reader.hpp"

namespace tmacut {

// Where a slide's grid comes from: found on the slide, given in a file, or a
// reference section's laid on the cores found on this one.
enum class GridSource { found, given, reference };

// What was read of a slide and made of it before detection.
struct SlideImage {
  uint32_t width = 0, height = 0;  // of the slide, 0 when it could not be decoded
  uint32_t divisor = 1;            // of its working image
  // The least longer side the detection reads: tmacut's 1000, or the
  // robust detection's 400 (a smaller overview is read at its own size).
  uint32_t least_side = 1000;
  uint32_t pixels_per_metre = 0;  // across, from the slide's pHYs; 0 when unknown
  // How a scan was read (level, depth scaled) and its cells cut, or empty;
  // its level-0 pixels per pixel of the decoded slide.
  std::string source;
  double level_scale = 1;
  std::string cell_extension = ".png";  // of the cells' files
  // Every channel's name (may be empty), of a multiplexed scan.
  std::vector<std::string> scan_channels;
  Background background;               // the estimate, and the step taken for detection
  std::vector<uint8_t> thumbnail_png;  // the slide reduced to at most 2000 pixels a side
  // The decoded slide, kept when asked for, to cut cells from later.
  std::shared_ptr<const DecodedImage> pixels;
};

// Where a slide's grid came from and how a reference's fits it.
struct GridOrigin {
  GridSource from = GridSource::found;
  std::string name;         // the given grid's or the reference's, for the map
  std::string written_for;  // with a grid file tmacut-map wrote: for which slide
  std::optional<ReferenceFit> fit;
  bool fit_poor = false;             // the reference's grid fits the cores poorly
  size_t cores_found = 0;            // with a reference: found on the slide
  size_t cores_on_empty_places = 0;  // with a reference: on places it holds empty
  // A reference was asked for but names no place (its slide could not be
  // cut): the slide was named by its own grid.
  bool reference_unavailable = false;
  size_t places_unplaced = 0;  // with a grid file: places without bounds, not cut
};

// The layout a map takes, whatever its source, kept whole: how it was made,
// its size in rows and columns, a lattice's blocks, its places as the cells
// tmacut writes (each with its tissue, and its core's assessment once
// judged), and the cores found that the grid found among them left on no
// place (working-image pixels; a reference's fit keeps its own, by index).
struct MapLayout {
  LayoutKind kind = LayoutKind::walk;
  uint32_t rows = 0, columns = 0;
  std::vector<GridBlock> blocks;
  std::vector<CellRecord> cells;
  std::vector<Point> cores_unplaced;
};

// Everything a map shows of one slide: what tmacut finds on it, through the
// same stage functions, and why it stops where it does; filled in the order
// of its parts.
struct SlideMap {
  std::string path, stem;
  SlideImage image;  // what was read and prepared
  // What detection found, when it was searched.
  DetectionSketch sketch;
  std::optional<CoreDetection> found;
  // The layout taken, whole, and where it came from.
  MapLayout layout;
  GridOrigin origin;
  // How it ended: the failure (empty when the slide can be cut), why it was
  // not cut when not for detection's reasons, what the run warns of (the
  // array map does not fit, cores on no place, ...; each once, in the order
  // found, none for most slides), the contact sheet, and the cells cut.
  std::string failure;
  FailureKind failure_kind = FailureKind::internal;
  FailureCause failure_cause = FailureCause::unsaid;
  std::string reason;
  std::vector<MapWarning> warnings;
  std::vector<uint8_t> sheet_png;  // the cells laid out as the array (contact_sheet_png)
  // An array map was given and fits neither the grid nor one block of it:
  // no cell has a case.
  bool array_map_misfit = false;
  size_t cells_written = 0;  // by the cut, when one was asked for
  // How the cores were judged and measured, when they were: the settings,
  // and the tissue: the stain above `tissue_threshold` against `background`,
  // within `core_radius` working pixels of a found core (0: half its cell).
  struct MeasuredWith {
    AssessmentSettings settings;
    std::array<uint8_t, 3> background{};
    int32_t tissue_threshold = 0;
    float core_radius = 0;
    std::string vectors_from;  // "standard", "given", or "slide" (estimated from its cores)
  };
  std::optional<MeasuredWith> measured_with;
  // The detection that looked for the cores (asked for, whether or not it
  // ran): what made the map.
  std::string detection = "exact";

  bool processed() const { return failure.empty(); }
  uint32_t rows() const { return layout.rows; }
  uint32_t columns() const { return layout.columns; }
};

// How the cores are found: the exact detection tmacut runs (a luma
// threshold and region areas), or the one made for real slides (by stain,
// with touching cores split and pale ones looked for on the lattice).
enum class DetectionMode { exact, robust };

// The grids map_slide lays on a slide: the one found on the slide itself, one
// given in a file (the slide is not searched: the grid's places are its
// cells), or a reference section's, by which the cores found are named.
struct FoundGrid {};
struct GivenGrid {
  const GridFile* grid = nullptr;
  std::string name;  // for the map
  // The slide tmacut-map wrote the grid for, when known.
  std::string written_for;
};
struct ReferenceGrid {
  const GridFile* grid = nullptr;
  std::string name;  // for the map
};

// What map_slide does besides mapping.
struct SlideMapOptions {
  // The background step asked for; unset: inverted for a fluorescence scan
  // (its polarity is known), else auto for the robust detection and as-is
  // for the exact one.
  std::optional<BackgroundMode> background;
  DetectionMode detection = DetectionMode::exact;
  // The robust detection's figures: the scored defaults, unless a sweep
  // over the labelled slides tries others (tools/map_with_figures).
  RobustParameters robust;
  // When set, the cells are cut into this folder as tmacut cuts them (the same
  // files, from the slide's own pixels), from the one decoding of the slide.
  std::optional<std::string> cut_folder;
  // When set, the decoded slide is kept in the map (unless the reader cuts
  // its cells from elsewhere), so that cells can be cut from it later.
  bool keep_pixels = false;
  // When set, the slide is read (and cut) through it; otherwise it is opened
  // as a PNG (open_slide with png_formats).
  SlideReader* reader = nullptr;
  // Where the slide's grid comes from: found on it, unless given.
  std::variant<FoundGrid, GivenGrid, ReferenceGrid> grid;
  // The grid file's units per pixel of the slide as tmacut-map reads it
  // (--scale; a scan's level adds its own downsample).
  double scale = 1;
  // When set, each cell's core is judged (its QC flags) and its stains
  // measured, in the working image.
  std::optional<AssessmentSettings> assessment;
};

// Runs decoding, the background step, detection and the grid on the slide at
// `path` (and the cut, when asked); a failure is kept in the result, with
// whatever was found before it.
SlideMap map_slide(const std::string& path, const std::string& stem,
                   const SlideMapOptions& options = {});

// The map's cells cut into `folder` as tmacut cuts them: by the writer the
// reader gives, where it cuts from elsewhere (a scan's finer level, an
// array), else from `decoded`, the slide's pixels the map was made from.
// Returns where they came from, in words for the log, when from elsewhere.
std::string cut_cells(const SlideMap& map, SlideReader& reader, const DecodedImage* decoded,
                      std::string folder);

// The cases of the array map laid on the slide's cells: on the whole grid
// where the map fits it, else on the one block of the grid it fits (a map of
// the main block of a slide that also holds a control cluster); where it
// fits neither, no cell gets a case, the map says so (array_map_misfit) and
// that comes first among the warnings.
void lay_array_map(const ArrayMap& array_map, SlideMap& map);

// Why detection found no grid on a slide it could not process, kept as a
// code; none for a slide cut, or not cut for another reason.
enum class NoGridReason {
  none,
  too_small,       // under 1000 pixels on the longer side (400 for the robust detection)
  too_large,       // larger than tmacut takes
  too_thin,        // thinner than the pixels the reduction takes together
  blank,           // nothing stained, or nothing dark, at all
  no_threshold,    // no step between tissue and background in the grey levels
  few_regions,     // too few dark regions to tell cores from dust
  no_core_shapes,  // stained patches, none of a core's shape
  no_grid,         // regions, but no grid of cores among them
};
NoGridReason no_grid_reason(const SlideMap& map);
// "blank", ..., as records keep them; empty for none.
std::string_view no_grid_reason_code(NoGridReason reason);

// Why the slide was not cut, in words a pathologist reads ("no dark regions
// were found"), from what detection saw; empty when it was cut.
std::string plain_reason(const SlideMap& map);

}  // namespace tmacut
