/*
 * Turns the stained cores of one working image into a CoreDetection. The patches go into the
 * sketch first, so they are there even when the lack of cores is reported as a failure. The median
 * core radius and the spacing then set the size limit, and centres travel paired with their areas
 * through rounding, sorting and removal of duplicates, so both output lists keep the same order.
 */
#include "detection/detect_cores_by_stain.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "common/failure.hpp"
#include "common/median.hpp"
#include "detection/find_cores_by_stain.hpp"

namespace tmacut {

CoreDetection detect_cores_by_stain(const WorkingImage& working,
                                    const std::array<uint8_t, 3>& background,
                                    DetectionSketch* sketch, const StainParameters& parameters) {
  const StainedCores stained = find_cores_by_stain(working, background, parameters);
  CoreDetection detection;
  detection.frame = working.frame();
  detection.region_count = stained.component_count;
  if (sketch != nullptr) {
    sketch->by_stain = true;
    for (const StainedPatch& patch : stained.patches)
      sketch->regions.push_back({patch.box, patch.area});
  }
  if (stained.cores.empty())
    cannot_process(stained.patches.empty() ? FailureCause::blank : FailureCause::no_core_shapes);

  std::vector<float> radii;
  // The radius of a disc of equal area: 314 pixels give about 10.
  for (const StainedCore& core : stained.cores)
    radii.push_back(std::sqrt(static_cast<float>(core.area) / std::numbers::pi_v<float>));
  const float radius = median(std::move(radii));
  float limit = parameters.cell_radii * radius;
  // A spacing of 0 means none was measured, as with a single core, and would pull the limit to 0.
  // With cell_radii 2.4 and most_cell_steps 1.8, radius 10 and spacing 12 give min(24, 21.6), cut
  // to 21 below.
  if (stained.spacing > 0.0f) limit = std::min(limit, parameters.most_cell_steps * stained.spacing);
  detection.core_size_limit = std::max<uint32_t>(static_cast<uint32_t>(limit), 1);
  // The map's sketch draws the patches of a core's size as the exact
  // detection's band: from the least core area up.
  if (sketch != nullptr) {
    CoreMeasurement band;
    band.core_size_limit = detection.core_size_limit;
    band.min_core_area =
        static_cast<uint32_t>(parameters.least_core_area_share * std::numbers::pi_v<float> *
                              stained.core_radius * stained.core_radius);
    sketch->measurement = band;
  }

  // Centres rounded to pixels, top to bottom, each with its core's area; of
  // two cores rounded to one pixel the first found is kept.
  std::vector<std::pair<Point, uint32_t>> centres;
  for (const StainedCore& core : stained.cores) {
    // A core was found, so neither side is 0 and the upper bound cannot fall below the lower.
    const auto clamp = [](float v, uint32_t size) {
      return static_cast<uint32_t>(std::clamp(std::lround(v), 0l, static_cast<long>(size) - 1));
    };
    centres.push_back({{clamp(core.x, working.width), clamp(core.y, working.height)}, core.area});
  }
  const auto above = [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
  // Sorting brings equal centres together, as unique compares only adjacent entries; stability
  // keeps the first found in front.
  std::stable_sort(centres.begin(), centres.end(),
                   [&](const auto& a, const auto& b) { return above(a.first, b.first); });
  centres.erase(std::unique(centres.begin(), centres.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                centres.end());
  detection.by_stain = CoreDetection::ByStain{
      background, stained.threshold, stained.core_radius, stained.spacing, {}};
  for (const auto& [centre, area] : centres) {
    detection.cores.centres.push_back(centre);
    detection.by_stain->core_areas.push_back(area);
  }
  return detection;
}

}  // namespace tmacut
