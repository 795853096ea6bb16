#include "detection/find_cores_by_stain.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <numeric>
#include <optional>
#include <thread>

#include "common/median.hpp"
#include "common/parallel_for.hpp"
#include "detection/mask_shapes.hpp"
#include "detection/ring_walk.hpp"

namespace tmacut {

namespace {

float squared(float v) {
  return v * v;
}

// The pixels stained past a threshold, closed.
Mask stained_mask(const StainImage& stain, int32_t threshold, uint32_t closing_radius) {
  Mask mask{stain.width, stain.height, LargeVector<uint8_t>(stain.value.size())};
  for (size_t i = 0; i < mask.set.size(); ++i) mask.set[i] = stain.value[i] > threshold;
  return closed(mask, closing_radius);
}

// Tissue patches of a stained mask: holes filled, labelled, with each
// pixel's squared distance to the background.
struct Patches {
  Mask mask;
  Components components;
  LargeVector<uint32_t> depth;         // squared distance to the background
  std::vector<uint32_t> edge_contact;  // per label: its pixels on the image's edge
};

Patches tissue_patches(const Mask& stained, uint64_t largest_hole = UINT64_MAX) {
  Patches patches;
  patches.mask = holes_filled(stained, largest_hole);
  patches.components = connected_components(patches.mask);
  patches.depth = squared_distance_to_background(patches.mask);
  patches.edge_contact.assign(patches.components.count + 1, 0);
  const uint32_t w = stained.width, h = stained.height;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      if (x != 0 && y != 0 && x + 1 != w && y + 1 != h) continue;
      ++patches.edge_contact[patches.components.label[static_cast<size_t>(y) * w + x]];
    }
  }
  return patches;
}

// The typical core radius: the median inscribed radius of the patches that
// are not specks beside the largest (at least half the 90th percentile).
float typical_radius(const Patches& patches, const StainParameters& p) {
  std::vector<uint32_t> deepest(patches.components.count + 1, 0);
  for (size_t i = 0; i < patches.depth.size(); ++i) {
    const uint32_t label = patches.components.label[i];
    deepest[label] = std::max(deepest[label], patches.depth[i]);
  }
  std::vector<float> radii;
  for (uint32_t label = 1; label <= patches.components.count; ++label) {
    const float radius = std::sqrt(static_cast<float>(deepest[label]));
    if (radius >= p.least_patch_radius) radii.push_back(radius);
  }
  if (radii.empty()) return 0.0f;
  std::sort(radii.begin(), radii.end());
  const float p90 = radii[(radii.size() - 1) * 9 / 10];
  const auto first = std::lower_bound(radii.begin(), radii.end(), p.least_share_of_large * p90);
  const std::vector<float> kept(first, radii.end());
  return kept[kept.size() / 2];
}

// The share of the pixels within `radius` of (x, y) that are set (pixels
// outside the image count as unset).
float mask_share(const Mask& mask, float x, float y, float radius) {
  uint32_t inside = 0, set = 0;
  for_each_in_ring(mask.width, mask.height, x, y, 0.0f, radius, [&](std::optional<size_t> pixel) {
    ++inside;
    if (pixel) set += mask.set[*pixel];
  });
  return inside == 0 ? 0.0f : static_cast<float>(set) / static_cast<float>(inside);
}

// The mean stain of the pixels inside the image between `inner` and `outer`
// from (x, y).
float mean_stain(const StainImage& stain, float x, float y, float inner, float outer) {
  int64_t sum = 0, count = 0;
  for_each_in_ring(stain.width, stain.height, x, y, inner, outer, [&](std::optional<size_t> pixel) {
    if (!pixel) return;
    sum += stain.value[*pixel];
    ++count;
  });
  return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

// A seed: a peak of the distance to the background, one per core.
struct Seed {
  uint32_t x = 0, y = 0;
  uint32_t depth = 0;
  uint32_t component = 0;
};

// Buckets of points on a square grid, for "anything within r" questions.
class PointBuckets {
 public:
  PointBuckets(uint32_t width, uint32_t height, float cell)
      : cell_(std::max(cell, 1.0f)),
        columns_(static_cast<uint32_t>(static_cast<float>(width) / cell_) + 1),
        rows_(static_cast<uint32_t>(static_cast<float>(height) / cell_) + 1),
        buckets_(static_cast<size_t>(columns_) * rows_) {}
  void add(float x, float y, uint32_t id) { buckets_[bucket(x, y)].push_back({x, y, id}); }
  // Calls visit(id, squared distance) for every point within one bucket of
  // (x, y) in each direction: all points within `cell` of it, and some more.
  template <typename Visit>
  void near(float x, float y, Visit visit) const {
    const int64_t bx = static_cast<int64_t>(x / cell_), by = static_cast<int64_t>(y / cell_);
    for (int64_t j = by - 1; j <= by + 1; ++j) {
      if (j < 0 || j >= rows_) continue;
      for (int64_t i = bx - 1; i <= bx + 1; ++i) {
        if (i < 0 || i >= columns_) continue;
        for (const Entry& e : buckets_[static_cast<size_t>(j) * columns_ + static_cast<size_t>(i)])
          visit(e.id, squared(e.x - x) + squared(e.y - y));
      }
    }
  }

 private:
  struct Entry {
    float x, y;
    uint32_t id;
  };
  size_t bucket(float x, float y) const {
    const uint32_t i = std::min(static_cast<uint32_t>(x / cell_), columns_ - 1);
    const uint32_t j = std::min(static_cast<uint32_t>(y / cell_), rows_ - 1);
    return static_cast<size_t>(j) * columns_ + i;
  }
  float cell_;
  uint32_t columns_, rows_;
  std::vector<std::vector<Entry>> buckets_;
};

// The peaks of the distance at least `least_depth` deep, strongest first,
// none within `separation` of a stronger one.
std::vector<Seed> distance_peaks(const Patches& patches, float least_depth, float separation) {
  const uint32_t w = patches.mask.width, h = patches.mask.height;
  const uint32_t floor_depth = static_cast<uint32_t>(std::ceil(squared(least_depth)));
  std::vector<Seed> peaks;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const uint32_t depth = patches.depth[i];
      if (depth < floor_depth || depth == 0) continue;
      bool peak = true;
      for (int dy = -1; dy <= 1 && peak; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t nx = int64_t{x} + dx, ny = int64_t{y} + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          if (patches.depth[static_cast<size_t>(ny) * w + static_cast<size_t>(nx)] > depth) {
            peak = false;
            break;
          }
        }
      }
      if (peak) peaks.push_back({x, y, depth, patches.components.label[i]});
    }
  }
  std::stable_sort(peaks.begin(), peaks.end(),
                   [](const Seed& a, const Seed& b) { return a.depth > b.depth; });
  std::vector<Seed> kept;
  PointBuckets taken(w, h, separation);
  const float limit = squared(separation);
  for (const Seed& peak : peaks) {
    bool free = true;
    taken.near(static_cast<float>(peak.x), static_cast<float>(peak.y), [&](uint32_t, float d2) {
      if (d2 < limit) free = false;
    });
    if (!free) continue;
    taken.add(static_cast<float>(peak.x), static_cast<float>(peak.y),
              static_cast<uint32_t>(kept.size()));
    kept.push_back(peak);
  }
  return kept;
}

// Each patch pixel joins the nearest seed of its patch within `reach`; a
// core is the mean position, the count and the box of its pixels.
std::vector<StainedCore> grow_seeds(const Patches& patches, const std::vector<Seed>& seeds,
                                    float reach) {
  const uint32_t w = patches.mask.width, h = patches.mask.height;
  std::vector<StainedCore> cores(seeds.size());
  std::vector<double> sum_x(seeds.size(), 0), sum_y(seeds.size(), 0);
  PointBuckets buckets(w, h, reach);
  for (uint32_t k = 0; k < seeds.size(); ++k)
    buckets.add(static_cast<float>(seeds[k].x), static_cast<float>(seeds[k].y), k);
  const float limit = squared(reach);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (!patches.mask.set[i]) continue;
      const uint32_t component = patches.components.label[i];
      float best = limit;
      uint32_t nearest = UINT32_MAX;
      buckets.near(static_cast<float>(x), static_cast<float>(y), [&](uint32_t k, float d2) {
        if (seeds[k].component == component && (d2 < best || (d2 == best && k < nearest))) {
          best = d2;
          nearest = k;
        }
      });
      if (nearest == UINT32_MAX) continue;
      StainedCore& core = cores[nearest];
      if (core.area == 0) core.box = {x, x, y, y};
      core.box.min_x = std::min(core.box.min_x, x);
      core.box.max_x = std::max(core.box.max_x, x);
      core.box.min_y = std::min(core.box.min_y, y);
      core.box.max_y = std::max(core.box.max_y, y);
      ++core.area;
      sum_x[nearest] += x;
      sum_y[nearest] += y;
    }
  }
  for (size_t k = 0; k < cores.size(); ++k) {
    if (cores[k].area == 0) continue;
    cores[k].x = static_cast<float>(sum_x[k] / cores[k].area);
    cores[k].y = static_cast<float>(sum_y[k] / cores[k].area);
  }
  return cores;
}

// Whether a grown seed has the size and shape of a core of `radius`: enough
// pixels, not a thick smudge, not a stroke.
bool core_shaped(const StainedCore& core, const Seed& seed, float radius, float least_share,
                 const StainParameters& p) {
  const float disc = std::numbers::pi_v<float> * radius * radius;
  if (static_cast<float>(core.area) < least_share * disc) return false;
  if (static_cast<float>(seed.depth) > squared(p.deepest_seed * radius)) return false;
  const float w = static_cast<float>(core.box.width()), h = static_cast<float>(core.box.height());
  return w <= p.longest_side_ratio * h && h <= p.longest_side_ratio * w;
}

// The median distance from each core to its nearest neighbour.
float typical_spacing(const std::vector<StainedCore>& cores, float radius, uint32_t width,
                      uint32_t height, const StainParameters& p) {
  if (cores.size() < 2) return 0.0f;
  PointBuckets buckets(width, height, p.spacing_search * radius);
  for (uint32_t k = 0; k < cores.size(); ++k) buckets.add(cores[k].x, cores[k].y, k);
  std::vector<float> nearest;
  for (uint32_t k = 0; k < cores.size(); ++k) {
    float best = -1.0f;
    buckets.near(cores[k].x, cores[k].y, [&](uint32_t j, float d2) {
      if (j != k && (best < 0 || d2 < best)) best = d2;
    });
    if (best >= 0) nearest.push_back(std::sqrt(best));
  }
  return median(std::move(nearest));
}

// Where the lattice of the cores found expects one more: a step beyond two
// neighbouring cores (A + (A - B)) and halfway between two cores two steps
// apart. Neighbours lie 0.8 to 1.25 steps apart, pairs two steps apart 1.6
// to 2.5 (a turned or diagonal pair included). The places are worked out in
// single precision, as the cores lie, and held as positions.
std::vector<Position> lattice_places(const std::vector<StainedCore>& cores, float spacing,
                                     uint32_t width, uint32_t height, const StainParameters& p) {
  PointBuckets buckets(width, height, p.pair_most * spacing);
  for (uint32_t k = 0; k < cores.size(); ++k) buckets.add(cores[k].x, cores[k].y, k);
  const float near_low = squared(p.neighbour_least * spacing);
  const float near_high = squared(p.neighbour_most * spacing);
  const float far_low = squared(p.pair_least * spacing), far_high = squared(p.pair_most * spacing);
  std::vector<Position> places;
  for (uint32_t a = 0; a < cores.size(); ++a) {
    buckets.near(cores[a].x, cores[a].y, [&](uint32_t b, float d2) {
      if (b == a) return;
      if (d2 >= near_low && d2 <= near_high)
        places.push_back({2 * cores[a].x - cores[b].x, 2 * cores[a].y - cores[b].y});
      if (b > a && d2 >= far_low && d2 <= far_high)
        places.push_back({(cores[a].x + cores[b].x) / 2, (cores[a].y + cores[b].y) / 2});
    });
  }
  std::vector<Position> inside;
  for (const Position& place : places) {
    if (place.x >= 0 && place.y >= 0 && place.x < static_cast<float>(width) &&
        place.y < static_cast<float>(height))
      inside.push_back(place);
  }
  return inside;
}

std::vector<StainedCore> cores_at(const Patches& patches, float radius, float least_share,
                                  const StainParameters& p) {
  std::vector<Seed> seeds =
      distance_peaks(patches, p.least_seed_depth * radius, p.seed_separation * radius);
  // A patch lying along the image's edge for more than two cores' width is
  // the glass's edge or a shadow, not a core cut by the edge.
  std::erase_if(seeds, [&](const Seed& seed) {
    return static_cast<float>(patches.edge_contact[seed.component]) >
           p.longest_edge_contact * radius;
  });
  std::vector<StainedCore> grown = grow_seeds(patches, seeds, p.seed_reach * radius);
  std::vector<StainedCore> cores;
  for (size_t k = 0; k < grown.size(); ++k) {
    if (!core_shaped(grown[k], seeds[k], radius, least_share, p)) continue;
    // A torn core, smaller than the typical one, is measured in its own
    // circle.
    const float own_radius =
        std::sqrt(static_cast<float>(grown[k].area) / std::numbers::pi_v<float>);
    if (mask_share(patches.mask, grown[k].x, grown[k].y,
                   p.fill_circle * std::min(radius, own_radius)) < p.least_fill)
      continue;
    cores.push_back(grown[k]);
  }
  return cores;
}

}  // namespace

double stained_share(const StainImage& stain, int32_t threshold, float x, float y, float radius) {
  uint64_t inside = 0, stained = 0;
  for_each_in_ring(stain.width, stain.height, x, y, 0.0f, radius, [&](std::optional<size_t> pixel) {
    ++inside;
    if (pixel) stained += stain.value[*pixel] > threshold;
  });
  return inside == 0 ? 0.0 : static_cast<double>(stained) / static_cast<double>(inside);
}

namespace {

// A stain this many spreads of the background's noise above its level, and
// at least `least` above it.
int32_t stain_above_noise(const StainNoise& noise, float spreads, int32_t least) {
  return noise.level + std::max(static_cast<int32_t>(spreads * noise.spread), least);
}

}  // namespace

int32_t stain_threshold(const StainNoise& noise, const StainParameters& parameters) {
  return stain_above_noise(noise, parameters.noise_spreads, parameters.least_stain);
}

StainedCores find_cores_by_stain(const WorkingImage& working,
                                 const std::array<uint8_t, 3>& background,
                                 const StainParameters& p) {
  StainedCores found;
  const StainImage stain = stain_image(working, background);
  const StainNoise noise = stain_noise(stain);
  found.threshold = stain_threshold(noise, p);
  // Pale cores: at a lower threshold, a patch of core size whose centre lies
  // a lattice step from a core found and clear of every core found. That
  // look runs beside the look for the cores themselves: its mask needs only
  // the noise, its patches the typical radius. Memory running short there is
  // reported here.
  const int32_t pale_threshold = stain_above_noise(noise, p.pale_noise_spreads, p.pale_least_stain);
  const bool look_for_pale = pale_threshold < found.threshold;
  Mask pale_mask;
  std::vector<StainedCore> candidates;
  std::optional<TaskBeside> pale_masking;
  if (look_for_pale)
    pale_masking.emplace([&] { pale_mask = stained_mask(stain, pale_threshold, p.closing_radius); },
                         TaskBeside::Alone::at_join);
  // Thresholded and closed once: the two looks at the slide's threshold
  // differ only in the holes they fill.
  const Mask stained = stained_mask(stain, found.threshold, p.closing_radius);
  {
    const Patches patches = tissue_patches(stained);
    found.component_count = patches.components.count;
    std::vector<StainedPatch> boxes(patches.components.count);
    const uint32_t w = working.width;
    for (size_t i = 0; i < patches.components.label.size(); ++i) {
      const uint32_t label = patches.components.label[i];
      if (label == 0) continue;
      const uint32_t x = static_cast<uint32_t>(i % w), y = static_cast<uint32_t>(i / w);
      BoundingBox& box = boxes[label - 1].box;
      if (boxes[label - 1].area++ == 0) box = {x, x, y, y};
      box.min_x = std::min(box.min_x, x), box.max_x = std::max(box.max_x, x);
      box.min_y = std::min(box.min_y, y), box.max_y = std::max(box.max_y, y);
    }
    found.patches = std::move(boxes);
    found.core_radius = typical_radius(patches, p);
  }
  if (found.core_radius < p.least_core_radius) return found;
  // Cores are told apart with only the holes of a core filled: the gap
  // where four touching cores meet is larger, and filled it would join them
  // into one thick patch.
  const uint64_t largest_hole = static_cast<uint64_t>(
      p.largest_hole_share * std::numbers::pi_v<float> * squared(found.core_radius));
  std::optional<TaskBeside> pale_look;
  if (look_for_pale) {
    pale_look.emplace([&] {
      pale_masking->join();
      candidates = cores_at(tissue_patches(pale_mask, largest_hole), found.core_radius,
                            p.least_pale_disc_share, p);
    });
  }
  found.cores =
      cores_at(tissue_patches(stained, largest_hole), found.core_radius, p.least_disc_share, p);
  found.spacing = typical_spacing(found.cores, found.core_radius, working.width, working.height, p);
  if (pale_look) pale_look->join();

  if (look_for_pale && found.spacing > 0.0f) {
    const std::vector<Position> expected =
        lattice_places(found.cores, found.spacing, working.width, working.height, p);
    PointBuckets known(working.width, working.height, p.pale_clearance * found.core_radius);
    for (uint32_t k = 0; k < found.cores.size(); ++k)
      known.add(found.cores[k].x, found.cores[k].y, k);
    PointBuckets places(working.width, working.height, p.pale_on_place * found.spacing);
    for (uint32_t k = 0; k < expected.size(); ++k)
      places.add(static_cast<float>(expected[k].x), static_cast<float>(expected[k].y), k);
    const float clear = squared(p.pale_clearance * found.core_radius);
    const float on_place = squared(p.pale_on_place * found.spacing);
    for (const StainedCore& candidate : candidates) {
      bool overlaps = false, expected_here = false;
      known.near(candidate.x, candidate.y, [&](uint32_t, float d2) { overlaps |= d2 < clear; });
      places.near(candidate.x, candidate.y,
                  [&](uint32_t, float d2) { expected_here |= d2 < on_place; });
      // A pale core stands out from the background around it; a shade of
      // the slide's own lighting does not.
      const float contrast =
          mean_stain(stain, candidate.x, candidate.y, 0.0f, p.inner_circle * found.core_radius) -
          mean_stain(stain, candidate.x, candidate.y, p.ring_inner * found.core_radius,
                     p.ring_outer * found.core_radius);
      const float least_contrast = static_cast<float>(pale_threshold - noise.level);
      if (!overlaps && expected_here && contrast >= least_contrast)
        found.cores.push_back(candidate);
    }
  }
  return found;
}

}  // namespace tmacut
