#include "map/slide_map.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "common/parallel_for.hpp"
#include "detection/detect_cores_by_stain.hpp"
#include "detection/stain_image.hpp"
#include "export/export_cells.hpp"
#include "grid/clear_crowded_estimates.hpp"
#include "grid/recentre_estimates.hpp"
#include "pictures/contact_sheet.hpp"
#include "pictures/map_picture.hpp"
#include "preparation/decode_input_image.hpp"
#include "preparation/prepare_slide.hpp"

namespace tmacut {

namespace {

// Closer to a found core than this share of the lattice step, a place holds
// no core of its own.
constexpr float kCrowdedShare = 0.75f;
// An estimated place is sought again this share of a lattice step around it.
constexpr float kRecentreReach = 0.35f;

}  // namespace

SlideMap map_slide(const std::string& path, const std::string& stem,
                   const SlideMapOptions& options) {
  SlideMap map;
  map.path = path;
  map.stem = stem;
  try {
    // The working image's reduction in colour is the picture: no second pass.
    PreparedSlide slide =
        options.reader == nullptr
            ? prepare_slide(path, true)
            : prepare_slide(
                  [&](DecodeProgress* progress) { return options.reader->decode(progress); }, true);
    map.width = slide.decoded.width;
    map.height = slide.decoded.height;
    if (options.reader != nullptr) map.source = options.reader->description();
    map.divisor = slide.working.divisor;
    map.pixels_per_metre = slide.decoded.pixels_per_metre_across;
    // The decoded slide is needed again only to cut from.
    const bool cut_elsewhere = options.reader != nullptr && options.reader->cuts_elsewhere();
    if (!options.cut_folder || cut_elsewhere) slide.decoded = {};
    map.background = estimate_background(slide.working, options.background);
    const bool robust = options.detection == DetectionMode::robust;
    std::optional<WorkingImage> adjusted;
    // The stain detection measures every channel against the background
    // itself, so it needs no adjusted grey image.
    if (!robust && map.background.step != Background::Step::none)
      adjusted = detection_image(slide.working, map.background);
    const WorkingImage& detect_on = adjusted ? *adjusted : slide.working;
    // The picture is encoded beside detection.
    const std::jthread picture = run_beside([&] {
      map.thumbnail_png =
          map_picture_png(slide.working.rgb.data(), slide.working.width, slide.working.height);
    });
    map.found = robust ? detect_cores_by_stain(slide.working, map.background.level, &map.sketch)
                       : detect_cores(detect_on, &map.sketch);
    map.grid = lay_out_grid(*map.found);
    // On a real slide's lattice, an estimated place on top of a found core
    // is the grid's error, not a lost core.
    // The slide's stain, made once for the re-centring and the tissue shares.
    std::optional<StainImage> stain;
    if (robust) {
      const CoreDetection::ByStain& by_stain = *map.found->by_stain;
      stain = stain_image(slide.working, by_stain.background);
      map.grid = clear_crowded_estimates(*map.grid, kCrowdedShare * by_stain.spacing);
      // The places left are sought again on the tissue near them.
      RecentreSearch search;
      search.reach = kRecentreReach * by_stain.spacing;
      search.half_box = static_cast<uint32_t>(0.7f * by_stain.core_radius);
      search.least_stain = by_stain.threshold / 2;
      search.clearance = kCrowdedShare * by_stain.spacing;
      map.grid = recentre_estimates(*map.grid, *stain, search);
    }
    map.cells = cell_records(*map.grid, *map.found, robust ? slide.working : detect_on,
                             stain ? &*stain : nullptr);
    map.sheet_png = contact_sheet_png(slide.working, map.cells, map.rows(), map.columns());
    if (map.sheet_png.empty() && map.rows() > 0)
      map.warning = "no contact sheet: the grid is too large, or memory ran short";
    if (options.cut_folder) {
      const CellGeometry geometry{map.found->frame.divisor, map.found->measurement.core_size_limit};
      std::string folder = *options.cut_folder;
      if (!folder.empty() && folder.back() != '/') folder += '/';
      const std::vector<CellToCut> cells = cells_to_cut(map.grid->cells, geometry);
      if (cut_elsewhere) {
        options.reader->cut_cells(cells, folder, stem);
      } else {
        export_cells(slide.decoded, cells, folder, stem);
      }
      map.cells_written = map.cells.size();
    }
  } catch (const FailureStop& stop) {
    map.failure = stop.message;
    map.failure_kind = stop.kind;
  }
  if (map.thumbnail_png.empty() && map.failure_kind == FailureKind::cannot_process) {
    // Too small or too large to process, but decodable: it still gets its picture.
    try {
      const DecodedImage decoded =
          options.reader == nullptr ? decode_input_image(path) : options.reader->decode(nullptr);
      map.width = decoded.width;
      map.height = decoded.height;
      map.thumbnail_png = reduced_picture_png(decoded);
    } catch (const FailureStop&) {
    }
  }
  return map;
}

namespace {

// Why detection found no grid, from what it saw.
std::string detection_reason(const SlideMap& map) {
  const uint32_t larger = std::max(map.width, map.height);
  const std::string size = std::to_string(map.width) + " x " + std::to_string(map.height);
  if (larger > 0 && larger < 1000)
    return "the image is smaller than 1000 pixels on its longer side (" + size + ")";
  if (larger >= 9999u * 1000u) return "the image is larger than tmacut takes (" + size + ")";
  if (map.sketch.by_stain) {
    if (map.sketch.regions.empty()) return "no stained tissue was found: the slide looks blank";
    return "no core-shaped tissue was found among the " +
           std::to_string(map.sketch.regions.size()) + " stained patches";
  }
  if (!map.sketch.threshold)
    return "no clear step between tissue and background was found in the grey levels";
  if (map.sketch.regions.empty()) return "no dark regions were found: the slide looks blank";
  if (!map.sketch.measurement)
    return "too few dark regions to tell cores from dust (" +
           std::to_string(map.sketch.regions.size()) + " found)";
  return "no grid of cores could be found among the " + std::to_string(map.sketch.regions.size()) +
         " dark regions";
}

}  // namespace

std::string plain_reason(const SlideMap& map) {
  if (map.processed()) return "";
  if (map.failure_kind != FailureKind::cannot_process) return map.failure;
  std::string reason = detection_reason(map);
  const uint32_t larger = std::max(map.width, map.height);
  if (map.background.step == Background::Step::none && larger >= 1000 &&
      !is_white(map.background.level)) {
    const uint8_t luma = map.background.luma();
    reason += "; the background (luma " + std::to_string(luma) + ") is not white";
    if (map.sketch.threshold && *map.sketch.threshold >= luma)
      reason +=
          " and not lighter than the threshold (" + std::to_string(*map.sketch.threshold) + ")";
    reason += std::string(": try --background ") + (luma < 128 ? "invert" : "balance");
  }
  return reason;
}

}  // namespace tmacut
