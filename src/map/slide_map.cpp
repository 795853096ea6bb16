#include "map/slide_map.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/failure.hpp"
#include "common/parallel_for.hpp"
#include "common/path_text.hpp"
#include "common/regular_file.hpp"
#include "common/stop_request.hpp"
#include "detection/detect_cores_by_stain.hpp"
#include "detection/find_cores_by_stain.hpp"
#include "detection/stain_image.hpp"
#include "export/export_cells.hpp"
#include "grid/lattice/robust_grid.hpp"
#include "grid/lattice_step.hpp"
#include "grid/outside_grid.hpp"
#include "grid/place_name.hpp"
#include "grid/reference/fit_reference_grid.hpp"
#include "grid/reference/reference_layout.hpp"
#include "grid/walk/lay_out_grid.hpp"
#include "pictures/contact_sheet.hpp"
#include "pictures/map_picture.hpp"
#include "preparation/prepare_slide.hpp"
#include "preparation/working_image.hpp"
#include "slides/png/decode_input_image.hpp"
#include "slides/slide_formats.hpp"

namespace tmacut {

namespace {

// A reference's grid fits poorly when its cores lie farther than this share
// of a lattice step from their places, on the root mean square.
constexpr double kPoorResidual = 0.15;

// Where a working-image point lies on the slide.
SlidePlace on_slide(Point at, uint32_t divisor) {
  return {static_cast<uint64_t>(at.x) * divisor, static_cast<uint64_t>(at.y) * divisor};
}

// The cores a lattice grid found no place for, by where they lie on the
// slide (the first ten of them).
MapWarning unplaced_warning(const GridLayout& grid, uint32_t divisor) {
  MapWarning warning{WarningCode::cores_unplaced};
  warning.count = grid.unplaced.size();
  for (size_t i = 0; i < grid.unplaced.size() && i < 10; ++i)
    warning.at.push_back(on_slide(grid.unplaced[i], divisor));
  return warning;
}

// What a lattice grid left out of its blocks, one warning each, by where it
// lies on the slide.
std::vector<MapWarning> left_out_warnings(const GridLayout& grid, uint32_t divisor) {
  std::vector<MapWarning> warnings;
  for (const LeftOutBlock& out : grid.left_out) {
    MapWarning warning;
    warning.rows = out.rows;
    warning.columns = out.columns;
    if (out.why == LeftOutBlock::Why::edge_band) {
      static constexpr std::array<const char*, 5> kEdges{"", "left", "right", "top", "bottom"};
      warning.code = WarningCode::band_left_out;
      warning.name = kEdges[static_cast<size_t>(out.edge)];
    } else {
      const bool by_step = out.why == LeftOutBlock::Why::unlike_step;
      warning.code = WarningCode::group_left_out;
      warning.at = {on_slide(out.low, divisor), on_slide(out.high, divisor)};
      warning.name = by_step ? "step" : "core_area";
      warning.ratio = by_step ? out.step_ratio : out.core_area_ratio;
    }
    warnings.push_back(std::move(warning));
  }
  if (grid.blocks_on_one_lattice) warnings.push_back({WarningCode::blocks_on_one_lattice});
  return warnings;
}

// The cores on the slide, by the detection asked for: the robust one with
// its figures, else the exact one; what it saw goes into `sketch`, kept
// when it finds none.
CoreDetection find_cores(const WorkingImage& working, const WorkingImage& detect_on,
                         const Background& background, const RobustParameters* robust,
                         DetectionSketch& sketch) {
  return robust ? detect_cores_by_stain(working, background.level, &sketch, robust->stain)
                : detect_cores(detect_on, &sketch);
}

// What laying out the grid made of a slide: the cores found (where they were
// looked for), the layout taken whole (its kind, size in rows and columns,
// blocks, its places as cells, and the cores it left on no place), where it
// came from, what it warns of, and why no grid was laid, when none was.
struct LaidGrid {
  std::optional<CoreDetection> found;
  MapLayout layout;
  GridOrigin origin;
  std::vector<MapWarning> warnings;
  std::string failure, reason;  // empty when the grid was laid
};

// The layout's size, and its places as cells with the tissue `measure` gives.
void take_layout(LaidGrid& laid, const SlideLayout& layout, const TissueMeasure& measure) {
  laid.layout.kind = layout.kind;
  laid.layout.rows = layout.rows;
  laid.layout.columns = layout.columns;
  laid.layout.blocks = layout.blocks;
  laid.layout.cells = cell_records(layout, measure);
}

// No grid laid, and why: the failure as reported, and in plain words.
void lay_none(LaidGrid& laid, std::string failure, std::string reason) {
  laid.failure = std::move(failure);
  laid.reason = std::move(reason);
}

// The map takes what the grid's stage made: the one place it enters.
void take_grid(SlideMap& map, LaidGrid laid) {
  map.found = std::move(laid.found);
  map.layout = std::move(laid.layout);
  map.origin = std::move(laid.origin);
  for (MapWarning& warning : laid.warnings) map.warnings.push_back(std::move(warning));
  if (!laid.failure.empty()) {
    map.failure = std::move(laid.failure);
    map.failure_kind = FailureKind::cannot_process;
    map.reason = std::move(laid.reason);
  }
}

// The slide's stain as a stage made it, and against which background: made
// once for the grid, the tissue shares and the cores' measures.
struct SlideStain {
  std::array<uint8_t, 3> background{};
  StainImage image;
};

// The stain of `working` against `background`, made into `made`.
const StainImage& make_stain(std::optional<SlideStain>& made, const WorkingImage& working,
                             const std::array<uint8_t, 3>& background) {
  made.emplace(SlideStain{background, stain_image(working, background)});
  return made->image;
}

// What the stages read of the slide: its working image (and the grey image
// the exact detection reads), the background estimated, its size and
// reduction, and its stem.
struct PreparedView {
  const WorkingImage& working;
  const WorkingImage& detect_on;
  const SlideImage& image;
  const std::string& stem;
};

// The grid found on the slide itself, and its cells.
LaidGrid found_grid(const PreparedView& slide, const RobustParameters* robust, GridOrigin origin,
                    std::optional<SlideStain>& made, DetectionSketch& sketch) {
  LaidGrid laid;
  laid.origin = std::move(origin);
  const WorkingImage& working = slide.working;
  laid.found = find_cores(working, slide.detect_on, slide.image.background, robust, sketch);
  const CoreDetection& found = *laid.found;
  const StainImage* stain = nullptr;
  GridLayout grid;
  if (robust) {
    stain = &make_stain(made, working, found.by_stain->background);
    grid = robust_grid(found, *stain, robust->grid);
    laid.warnings = left_out_warnings(grid, slide.image.divisor);
    if (!grid.unplaced.empty())
      laid.warnings.push_back(unplaced_warning(grid, slide.image.divisor));
  } else {
    grid = lay_out_grid(found);
  }
  laid.layout.cores_unplaced = grid.unplaced;
  const CellGeometry geometry{found.frame.divisor, found.core_size_limit};
  // A cell wider than the slide is no core's: the working image was too
  // coarse to part the cores (a dense array with little glass between them
  // merges into one patch), and one name would cover them all.
  const uint64_t shorter = std::min(slide.image.width, slide.image.height);
  if (robust && grid.rows() * grid.columns() <= 1 && geometry.side() > shorter) {
    lay_none(laid, "one patch of tissue wider than the slide was found, no core",
             "its cores may lie too close together to be parted at this scale");
    return laid;
  }
  take_layout(laid, found_layout(grid, geometry),
              found_tissue(found, robust ? working : slide.detect_on, stain));
  return laid;
}

// The cells of a grid given in a file.
LaidGrid given_grid(const PreparedView& slide, const GivenGrid& given, double scale,
                    GridOrigin origin, std::optional<SlideStain>& made) {
  LaidGrid laid;
  laid.origin = std::move(origin);
  const WorkingImage& working = slide.working;
  const SlideLayout layout =
      given_grid_layout(*given.grid, scale, working.frame(), laid.origin.places_unplaced);
  const StainImage& stain = make_stain(made, working, slide.image.background.level);
  take_layout(laid, layout,
              place_tissue(stain, stain_threshold(stain_noise(stain)), working.divisor));
  if (!laid.origin.written_for.empty() && laid.origin.written_for != slide.stem)
    laid.warnings.push_back(
        MapWarning{.code = WarningCode::grid_for_other_slide, .name = laid.origin.written_for});
  if (laid.origin.places_unplaced > 0)
    laid.warnings.push_back(MapWarning{.code = WarningCode::places_without_bounds,
                                       .count = laid.origin.places_unplaced});
  return laid;
}

// The cells of a reference's grid laid on the cores found here.
LaidGrid reference_grid(const PreparedView& slide, const ReferenceGrid& reference,
                        const RobustParameters* robust, double scale, GridOrigin origin,
                        std::optional<SlideStain>& made, DetectionSketch& sketch) {
  LaidGrid laid;
  laid.origin = std::move(origin);
  GridOrigin& fitted = laid.origin;
  const WorkingImage& working = slide.working;
  const StainImage& stain = make_stain(made, working, slide.image.background.level);
  const int32_t threshold =
      stain_threshold(stain_noise(stain), robust ? robust->stain : StainParameters{});
  laid.found = find_cores(working, slide.detect_on, slide.image.background, robust, sketch);
  const CoreDetection& found = *laid.found;
  const CellGeometry geometry{found.frame.divisor, found.core_size_limit};
  const std::optional<ReferenceLayout> placed =
      reference_layout(*reference.grid, found, scale, geometry.side(),
                       robust ? robust->grid.lattice : LatticeParameters{});
  fitted.cores_found = found.cores.centres.size();
  if (!placed) {
    lay_none(laid,
             "the " + std::to_string(fitted.cores_found) +
                 " cores found could not be laid on the reference grid " + reference.name,
             "its cores could not be laid on the reference's grid: too few match");
    return laid;
  }
  take_layout(laid, placed->layout, place_tissue(stain, threshold, working.divisor));
  fitted.fit = placed->fit;
  if (fitted.fit->mirrored) laid.warnings.push_back({WarningCode::mirrored});
  if (fitted.fit->turned_round) laid.warnings.push_back({WarningCode::turned_round});
  size_t present = 0;
  for (const GridPlace& place : reference.grid->places) present += place.present;
  // Cores named by places the reference holds empty: a fit a step or a side
  // off names them so.
  fitted.cores_on_empty_places = placed->cores_on_empty_places;
  if (fitted.cores_on_empty_places > 0)
    laid.warnings.push_back(MapWarning{.code = WarningCode::cores_on_empty_places,
                                       .count = fitted.cores_on_empty_places});
  const double step = lattice_step(found) * found.frame.divisor * scale;
  fitted.fit_poor = 2 * fitted.fit->matched < std::min(present, fitted.cores_found) ||
                    (step > 0 && fitted.fit->residual > kPoorResidual * step);
  if (fitted.fit_poor) laid.warnings.push_back({WarningCode::reference_fit_poor});
  if (placed->off_slide > 0)
    laid.warnings.push_back(
        MapWarning{.code = WarningCode::places_off_slide, .count = placed->off_slide});
  if (!fitted.fit->unplaced_cores.empty())
    laid.warnings.push_back(MapWarning{.code = WarningCode::cores_off_reference,
                                       .count = fitted.fit->unplaced_cores.size()});
  return laid;
}

// Where the grid comes from, as asked: known before any stage runs, and kept
// when one fails.
GridOrigin origin_of(const SlideMapOptions& options) {
  GridOrigin origin;
  if (const auto* given = std::get_if<GivenGrid>(&options.grid)) {
    origin.from = GridSource::given;
    origin.name = given->name;
    origin.written_for = given->written_for;
  } else if (const auto* reference = std::get_if<ReferenceGrid>(&options.grid)) {
    origin.from = GridSource::reference;
    origin.name = reference->name;
  }
  return origin;
}

// The grid the options ask for, laid on the prepared slide.
LaidGrid lay_grid(const PreparedView& slide, const SlideMapOptions& options, double scale,
                  std::optional<SlideStain>& made, DetectionSketch& sketch) {
  const RobustParameters* robust =
      options.detection == DetectionMode::robust ? &options.robust : nullptr;
  if (const auto* given = std::get_if<GivenGrid>(&options.grid))
    return given_grid(slide, *given, scale, origin_of(options), made);
  if (const auto* reference = std::get_if<ReferenceGrid>(&options.grid))
    return reference_grid(slide, *reference, robust, scale, origin_of(options), made, sketch);
  return found_grid(slide, robust, origin_of(options), made, sketch);
}

// The background step: the one asked for, else the slide's kind's and the
// detection's default.
BackgroundMode background_mode(const SlideMapOptions& options, const SlideDescription& slide) {
  if (options.background) return *options.background;
  if (slide.fluorescence) return BackgroundMode::invert;
  return options.detection == DetectionMode::robust ? BackgroundMode::automatic
                                                    : BackgroundMode::as_is;
}

}  // namespace

std::string cut_cells(const SlideMap& map, SlideReader& reader, const DecodedImage* decoded,
                      std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::vector<CellJob> to_cut = cells_to_cut(map.layout.cells);
  if (!reader.cuts_elsewhere()) {
    if (decoded == nullptr)
      failure_stop(FailureKind::internal, "cells are cut from pixels that were not kept");
    export_cells(*decoded, to_cut, folder, map.stem);
    return "";
  }
  const SlideReader::CellCut cut = reader.cell_cut();
  export_cells(*cut.writer, to_cut, folder, map.stem);
  return cut.from;
}

namespace {

// Each cell's core judged and its stains measured, in the working image:
// inside the core's circle the detection measured the tissue share in (a
// found core's radius, else half the place's size), by the stain that counts
// as tissue there.
// A multiplexed scan's every channel is measured over the same tissue, one
// channel at a time, read from the scan at the working image's size.
struct Assessed {
  std::vector<CoreAssessment> cores;  // in the order of the map's cells
  SlideMap::MeasuredWith with;
};
Assessed assess_cells(const SlideMap& map, const WorkingImage& working,
                      const AssessmentSettings& settings, std::optional<SlideStain>& made,
                      SlideReader& reader) {
  const std::optional<CoreDetection::ByStain>& by_stain =
      map.found ? map.found->by_stain : std::nullopt;
  const std::array<uint8_t, 3> background =
      by_stain ? by_stain->background : map.image.background.level;
  const StainImage& stain =
      made && made->background == background ? made->image : make_stain(made, working, background);
  AssessedSlide slide;
  slide.working = &working;
  slide.stain = &stain;
  slide.tissue_threshold = by_stain ? by_stain->threshold : stain_threshold(stain_noise(stain));
  slide.bright_field = !map.image.background.dark();
  const float divisor = static_cast<float>(working.divisor);
  std::vector<CoreCircle> circles;
  std::vector<bool> judged;
  for (const CellRecord& cell : map.layout.cells) {
    const float radius = by_stain && map.origin.from == GridSource::found
                             ? by_stain->core_radius
                             : static_cast<float>(cell.size) / 2 / divisor;
    circles.push_back({static_cast<float>(cell.centre.x) / divisor,
                       static_cast<float>(cell.centre.y) / divisor, radius});
    judged.push_back(!cell.estimated);
  }
  const bool one_radius = by_stain && map.origin.from == GridSource::found;
  // The stains' vectors: given, standard, or the slide's own where asked for
  // and its cores give them.
  AssessmentSettings used = settings;
  std::string vectors_from = settings.vectors ? "given" : "standard";
  if (settings.vectors_from_slide && slide.bright_field) {
    used.vectors = estimate_stain_vectors(slide, circles, judged, settings.pair);
    if (used.vectors) vectors_from = "slide";
  }
  Assessed made_here{assess_cores(slide, circles, judged, used),
                     {used, background, slide.tissue_threshold,
                      one_radius ? by_stain->core_radius : 0.0f, vectors_from}};
  std::vector<CoreAssessment>& assessed = made_here.cores;
  const CoreTissue tissue =
      map.image.scan_channels.empty() ? CoreTissue{} : core_tissue(slide, circles);
  for (size_t k = 0; k < map.image.scan_channels.size(); ++k) {
    stop_if_asked();
    const ChannelPlane plane =
        reader.reduced_channel(k, working.divisor, working.width, working.height);
    const std::vector<ChannelMeasure> measured = measure_channel(tissue, plane);
    for (size_t c = 0; c < assessed.size(); ++c)
      assessed[c].stain.scan_channels.push_back(measured[c]);
  }
  return made_here;
}

}  // namespace

namespace {

// The robust detection reads overviews smaller than tmacut takes, down to
// kSmallestOverview pixels on the longer side, at their own resolution
// (divisor 1): figures and photos of arrays in papers and documentation.
constexpr uint32_t kSmallestOverview = 400;

// The slide prepared as tmacut prepares it, or, when it is smaller than that
// takes but not smaller than kSmallestOverview, at its own resolution.
PreparedSlide prepare_small_too(const SlideDecoder& decode, DecodedImage& unreduced) {
  try {
    return prepare_slide(decode, true, &unreduced);
  } catch (const FailureStop& stop) {
    const uint32_t larger = std::max(unreduced.width, unreduced.height);
    if (stop.kind != FailureKind::cannot_process || larger < kSmallestOverview || larger >= 1000)
      throw;
    PreparedSlide slide;
    slide.working = make_working_image(unreduced, 1, true);
    slide.decoded = std::move(unreduced);
    unreduced = {};
    return slide;
  }
}

}  // namespace

namespace {

// The slide once read and prepared: the decoded slide (while it is still
// needed, to cut from), its working image, and the grey image the exact
// detection reads where the background step changed it.
struct Prepared {
  PreparedSlide slide;
  std::optional<WorkingImage> adjusted;
  const WorkingImage& detect_on() const { return adjusted ? *adjusted : slide.working; }
};

// The slide read through `reader` and prepared: what was read is said in
// `image` as soon as it is known, so that it stands when a later step fails
// (even of a slide too small to process); a slide too small or too thin to
// reduce is left in `unreduced` for its picture. The decoded slide is kept
// in `image` where asked for, and in the result only where the map cuts
// from it.
Prepared prepare(SlideReader& reader, const SlideMapOptions& options, SlideImage& image,
                 DecodedImage& unreduced) {
  // The working image's reduction in colour is the picture: no second pass.
  SlideDescription read;
  const auto decode = [&](DecodeProgress* progress) {
    DecodedSlide decoded = reader.decode(progress);
    read = std::move(decoded.description);
    image.source = read.text;
    image.level_scale = read.scale;
    image.scan_channels = read.scan_channels;
    return std::move(decoded.image);
  };
  const bool robust = options.detection == DetectionMode::robust;
  Prepared prepared{
      robust ? prepare_small_too(decode, unreduced) : prepare_slide(decode, true, &unreduced),
      std::nullopt};
  PreparedSlide& slide = prepared.slide;
  image.width = slide.decoded.width;
  image.height = slide.decoded.height;
  image.cell_extension = reader.cell_extension();
  image.divisor = slide.working.divisor;
  image.pixels_per_metre = slide.decoded.pixels_per_metre_across;
  // A slide thinner than the pixels its reduction takes together has no
  // working image to show, and is not processed: its picture is made from
  // the decoded slide.
  if (slide.working.width == 0 || slide.working.height == 0) unreduced = std::move(slide.decoded);
  // The decoded slide is needed again only to cut from.
  if (options.keep_pixels && !reader.cuts_elsewhere()) {
    image.pixels = std::make_shared<const DecodedImage>(std::move(slide.decoded));
    slide.decoded = {};
  } else if (!options.cut_folder || reader.cuts_elsewhere()) {
    slide.decoded = {};
  }
  stop_if_asked();
  image.background = estimate_background(slide.working, background_mode(options, read));
  // The stain detection measures every channel against the background
  // itself, so it needs no adjusted grey image.
  if (!robust && image.background.step != Background::Step::none)
    prepared.adjusted = detection_image(slide.working, image.background);
  return prepared;
}

// Where the grid comes from, and a given grid's size: they stand even where
// laying it fails (its places do not fit the slide, no cores are found).
void take_asked_grid(SlideMap& map, const SlideMapOptions& options) {
  map.origin = origin_of(options);
  if (const auto* given = std::get_if<GivenGrid>(&options.grid)) {
    map.layout.rows = given->grid->rows;
    map.layout.columns = given->grid->columns;
  }
}

// The cores judged and measured, each into its cell.
void take_assessment(SlideMap& map, Assessed assessed) {
  for (size_t k = 0; k < map.layout.cells.size(); ++k)
    map.layout.cells[k].assessment = std::move(assessed.cores[k]);
  map.measured_with = std::move(assessed.with);
}

// The contact sheet, or, where there are cells but none could be made, a
// warning.
void take_sheet(SlideMap& map, std::vector<uint8_t> sheet) {
  map.sheet_png = std::move(sheet);
  if (map.sheet_png.empty() && map.rows() > 0)
    map.warnings.push_back({WarningCode::no_contact_sheet});
}

// The cells cut, and where from when not from the slide's own pixels.
void take_cut(SlideMap& map, const std::string& cut_from) {
  map.cells_written = map.layout.cells.size();
  if (!cut_from.empty()) map.image.source += "; " + cut_from;
}

// The stage that stopped, as the map keeps it.
void take_failure(SlideMap& map, const FailureStop& stop) {
  map.failure = stop.message;
  map.failure_kind = stop.kind;
  map.failure_cause = stop.cause;
}

// The picture of a slide too small or too thin to reduce, made from the
// slide itself; the slide's size is what was decoded.
void take_unreduced_picture(SlideImage& image, const DecodedImage& unreduced) {
  if (unreduced.width == 0 || unreduced.height == 0) return;
  image.width = unreduced.width;
  image.height = unreduced.height;
  try {
    image.thumbnail_png = reduced_picture_png(unreduced);
  } catch (const FailureStop&) {
  }
}

}  // namespace

SlideMap map_slide(const std::string& path, const std::string& stem,
                   const SlideMapOptions& options) {
  SlideMap map;
  map.path = path;
  map.stem = stem;
  map.detection = options.detection == DetectionMode::robust ? "robust" : "exact";
  if (options.detection == DetectionMode::robust) map.image.least_side = kSmallestOverview;
  std::unique_ptr<SlideReader> own;
  SlideReader& reader =
      options.reader != nullptr ? *options.reader : *(own = open_slide(path, png_formats()));
  DecodedImage unreduced;
  try {
    const Prepared prepared = prepare(reader, options, map.image, unreduced);
    const WorkingImage& working = prepared.slide.working;
    // The picture is encoded beside detection.
    TaskBeside picture([&] {
      map.image.thumbnail_png = map_picture_png(working.rgb.data(), working.width, working.height);
    });
    take_asked_grid(map, options);
    std::optional<SlideStain> stain;
    take_grid(map, lay_grid({working, prepared.detect_on(), map.image, map.stem}, options,
                            options.scale * map.image.level_scale, stain, map.sketch));
    if (map.processed() && options.assessment)
      take_assessment(map, assess_cells(map, working, *options.assessment, stain, reader));
    if (map.processed())
      take_sheet(map, contact_sheet_png(working, map.layout.cells, map.rows(), map.columns()));
    if (map.processed()) stop_if_asked();
    if (map.processed() && options.cut_folder)
      take_cut(map, cut_cells(map, reader,
                              map.image.pixels ? map.image.pixels.get() : &prepared.slide.decoded,
                              *options.cut_folder));
    picture.join();
  } catch (const FailureStop& stop) {
    take_failure(map, stop);
  }
  // A slide of a size tmacut does not reduce, or reduces to nothing, still
  // gets its picture.
  take_unreduced_picture(map.image, unreduced);
  return map;
}

namespace {

// Why detection found no grid, worded with what it saw.
std::string detection_reason(const SlideMap& map) {
  const std::string size =
      std::to_string(map.image.width) + " x " + std::to_string(map.image.height);
  const std::string regions = std::to_string(map.sketch.regions.size());
  switch (no_grid_reason(map)) {
    case NoGridReason::too_small:
      return "the image is smaller than " + std::to_string(map.image.least_side) +
             " pixels on its longer side (" + size + ")";
    case NoGridReason::too_large:
      return "the image is larger than tmacut takes (" + size + ")";
    case NoGridReason::too_thin:
      return "the image is thinner than the " + std::to_string(map.image.divisor) +
             " pixels its reduction takes together (" + size + ")";
    case NoGridReason::blank:
      return map.sketch.by_stain ? "no stained tissue was found: the slide looks blank"
                                 : "no dark regions were found: the slide looks blank";
    case NoGridReason::no_core_shapes:
      return "no core-shaped tissue was found among the " + regions + " stained patches";
    case NoGridReason::no_threshold:
      return "no clear step between tissue and background was found in the grey levels";
    case NoGridReason::few_regions:
      return "too few dark regions to tell cores from dust (" + regions + " found)";
    case NoGridReason::no_grid:
    case NoGridReason::none:
      break;
  }
  return "no grid of cores could be found among the " + regions + " dark regions";
}

// What a file that does not start as a PNG is, by its first bytes.
std::string not_a_png(const std::string& path) {
  unsigned char head[12] = {};
  ssize_t got = 0;
  if (const Expected<FileDescriptor, OpenFailure> file = open_without_waiting(path); file)
    got = read(file->get(), head, sizeof head);
  const auto starts = [&](std::string_view magic, size_t at = 0) {
    return got >= static_cast<ssize_t>(at + magic.size()) &&
           std::memcmp(head + at, magic.data(), magic.size()) == 0;
  };
  using namespace std::string_view_literals;
  std::string kind;
  if (starts("\xFF\xD8\xFF"sv)) {
    kind = "JPEG";
  } else if (starts("II*\0"sv) || starts("MM\0*"sv) || starts("II+\0"sv) || starts("MM\0+"sv)) {
    kind = "TIFF";
  } else if (starts("RIFF"sv) && starts("WEBP"sv, 8)) {
    kind = "WebP";
  } else if (starts("\0\0\0\x0CjP  "sv) || starts("\xFF\x4F\xFF\x51"sv)) {
    kind = "JPEG 2000";
  } else if (starts("GIF8"sv)) {
    kind = "GIF";
  } else if (starts("BM"sv)) {
    kind = "BMP";
  }
  if (kind.empty()) return "the file does not start as a PNG file does: it is not a PNG";
  const bool scan = kind != "GIF" && kind != "BMP";
  return "the file is " + kind + " data under a .png name" +
         (scan ? ": give it its own extension and tmacut-map reads it as an image"
               : ": convert it to PNG");
}

}  // namespace

namespace {

// The cells of a block, counted from its first row and column.
std::vector<CellRecord> cells_of_block(const std::vector<CellRecord>& cells,
                                       const GridBlock& block) {
  std::vector<CellRecord> inside;
  for (const CellRecord& cell : cells) {
    if (cell.row < block.first_row || cell.row >= block.first_row + block.rows ||
        cell.column < block.first_column || cell.column >= block.first_column + block.columns)
      continue;
    CellRecord counted = cell;
    counted.row -= block.first_row, counted.column -= block.first_column;
    inside.push_back(counted);
  }
  return inside;
}

// A map given block by block: each of its blocks laid on the grid's block of
// that number, which it must fit; where one does not, no cell gets a case.
void lay_array_map_by_block(const ArrayMap& array_map, SlideMap& map) {
  for (CellRecord& cell : map.layout.cells) cell.case_id.clear();
  std::string misfit;
  for (const ArrayMap::Block& given : array_map.blocks) {
    const std::string name = "block " + std::to_string(given.number);
    if (given.number > map.layout.blocks.size()) {
      misfit = "the array map names " + name + " but the grid has " +
               std::to_string(map.layout.blocks.size()) +
               (map.layout.blocks.size() == 1 ? " block" : " blocks");
      break;
    }
    const GridBlock& block = map.layout.blocks[given.number - 1];
    ArrayMap one;
    one.cases = given.cases, one.rows = given.rows, one.columns = given.columns;
    if (!array_map_fits(one, block.rows, block.columns, cells_of_block(map.layout.cells, block))) {
      misfit = "the array map's " + name + " (" + std::to_string(given.rows) + " x " +
               std::to_string(given.columns) + ") does not fit the grid's " + name + " (" +
               std::to_string(block.rows) + " x " + std::to_string(block.columns) + ")";
      break;
    }
  }
  if (!misfit.empty()) {
    map.array_map_misfit = true;
    map.warnings.insert(map.warnings.begin(),
                        MapWarning{.code = WarningCode::array_map_misfit, .detail = misfit});
    return;
  }
  for (const ArrayMap::Block& given : array_map.blocks) {
    const GridBlock& block = map.layout.blocks[given.number - 1];
    for (CellRecord& cell : map.layout.cells) {
      if (cell.row < block.first_row || cell.column < block.first_column) continue;
      const auto found =
          given.cases.find({cell.row - block.first_row, cell.column - block.first_column});
      if (found != given.cases.end() && cell.row < block.first_row + block.rows &&
          cell.column < block.first_column + block.columns)
        cell.case_id = found->second;
    }
  }
}

}  // namespace

void lay_array_map(const ArrayMap& array_map, SlideMap& map) {
  if (map.rows() == 0 || !map.processed()) return;
  map.array_map_misfit = false;
  if (!array_map.blocks.empty()) {
    lay_array_map_by_block(array_map, map);
    return;
  }
  if (array_map_fits(array_map, map.rows(), map.columns(), map.layout.cells)) {
    apply_array_map(array_map, map.layout.cells);
    if (std::optional<std::string> note =
            array_map_mismatch(array_map, map.rows(), map.columns(), map.layout.cells))
      map.warnings.insert(map.warnings.begin(),
                          MapWarning{.code = WarningCode::array_map_unnamed, .detail = *note});
    return;
  }
  // The blocks the map fits, each judged on its own cells counted from its
  // first row and column; the map is laid on one only when one alone fits.
  std::vector<size_t> fitting;
  std::vector<std::vector<CellRecord>> block_cells(map.layout.blocks.size());
  for (size_t b = 0; b < map.layout.blocks.size() && map.layout.blocks.size() > 1; ++b) {
    const GridBlock& block = map.layout.blocks[b];
    block_cells[b] = cells_of_block(map.layout.cells, block);
    if (array_map_fits(array_map, block.rows, block.columns, block_cells[b])) fitting.push_back(b);
  }
  if (fitting.size() == 1) {
    const GridBlock& block = map.layout.blocks[fitting.front()];
    // The map is the block's size: cells of other blocks lie outside it.
    apply_array_map(array_map, map.layout.cells, block.first_row, block.first_column);
    MapWarning note{.code = WarningCode::array_map_on_block,
                    .rows = array_map.rows,
                    .columns = array_map.columns,
                    .block = {block.first_row, block.first_column, block.rows, block.columns}};
    note.detail =
        array_map_mismatch(array_map, block.rows, block.columns, block_cells[fitting.front()])
            .value_or("");
    map.warnings.insert(map.warnings.begin(), std::move(note));
    return;
  }
  for (CellRecord& cell : map.layout.cells) cell.case_id.clear();
  map.array_map_misfit = true;
  map.warnings.insert(map.warnings.begin(),
                      MapWarning{.code = WarningCode::array_map_misfit,
                                 .count = fitting.size(),
                                 .detail = array_map_mismatch(array_map, map.rows(), map.columns(),
                                                              map.layout.cells)
                                               .value_or("the array map does not fit the grid")});
}

NoGridReason no_grid_reason(const SlideMap& map) {
  if (map.processed() || !map.reason.empty() || map.failure_kind != FailureKind::cannot_process)
    return NoGridReason::none;
  // As the stage that stopped raised it; a grid that could not be laid on
  // the cores found says nothing more.
  switch (map.failure_cause) {
    case FailureCause::too_small:
      return NoGridReason::too_small;
    case FailureCause::too_large:
      return NoGridReason::too_large;
    case FailureCause::too_thin:
      return NoGridReason::too_thin;
    case FailureCause::blank:
      return NoGridReason::blank;
    case FailureCause::no_threshold:
      return NoGridReason::no_threshold;
    case FailureCause::few_regions:
      return NoGridReason::few_regions;
    case FailureCause::no_core_shapes:
      return NoGridReason::no_core_shapes;
    case FailureCause::unsaid:
    case FailureCause::not_a_png:
    case FailureCause::ends_early:
      break;
  }
  return NoGridReason::no_grid;
}

std::string_view no_grid_reason_code(NoGridReason reason) {
  switch (reason) {
    case NoGridReason::none:
      return "";
    case NoGridReason::too_small:
      return "too_small";
    case NoGridReason::too_large:
      return "too_large";
    case NoGridReason::too_thin:
      return "too_thin";
    case NoGridReason::blank:
      return "blank";
    case NoGridReason::no_threshold:
      return "no_threshold";
    case NoGridReason::few_regions:
      return "few_regions";
    case NoGridReason::no_core_shapes:
      return "no_core_shapes";
    case NoGridReason::no_grid:
      return "no_grid";
  }
  return "";
}

std::string plain_reason(const SlideMap& map) {
  if (map.processed()) return "";
  if (!map.reason.empty()) return map.reason;
  // A file that is not a PNG, or ends early, said as a person would, by the
  // cause the decoder gave.
  if (map.failure_cause == FailureCause::not_a_png) return not_a_png(map.path);
  if (map.failure_cause == FailureCause::ends_early)
    return "the file ends early: it was cut short (truncated?), perhaps while it was copied";
  if (map.failure_kind != FailureKind::cannot_process) return map.failure;
  std::string reason = detection_reason(map);
  const uint32_t larger = std::max(map.image.width, map.image.height);
  if (map.image.background.step == Background::Step::none && larger >= 1000 &&
      !is_white(map.image.background.level)) {
    const uint8_t luma = map.image.background.luma();
    reason += "; the background (luma " + std::to_string(luma) + ") is not white";
    if (map.sketch.threshold && *map.sketch.threshold >= luma)
      reason +=
          " and not lighter than the threshold (" + std::to_string(*map.sketch.threshold) + ")";
    reason += std::string(": try --background ") + (luma < 128 ? "invert" : "balance");
  }
  return reason;
}

}  // namespace tmacut
