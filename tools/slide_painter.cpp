/*
 * Turns a plan into an RGB picture of a tissue array together with the truth about where each core
 * lies. The layout comes first: empty, lost and folded places are picked, then each place gets its
 * position, shape and stain. The picture is then built in one byte buffer, layer over layer:
 * background, cores, single-core faults, dust, ink, glass edges, uneven light and finally the
 * scanner's colours. Later layers read or cover what earlier ones left, so their order matters.
 * Several separately seeded random sequences feed the steps, and within one sequence the order and
 * number of draws decide every later value.
 */
#include "slide_painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>

namespace tmacut::tools {

namespace {

// splitmix64: small, fast and the same everywhere.
struct Random {
  // The whole generator is this one word, so two generators given the same seed replay the same
  // draws, and a copy runs on independently.
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits scaled by 2^-53 fill a double's precision exactly: 0 can occur, 1 cannot.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Takes exactly one draw whatever the range, so a factor of zero outside the call, such as no
  // jitter, leaves later draws where they were.
  double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
};

// Smooth value noise in 0 .. 1 from a hashed lattice.
struct ValueNoise {
  uint64_t seed;
  // Hashes the seed and the grid point without keeping state, so a point has the same value
  // however often and in whatever order it is asked for. Negative coordinates wrap in the unsigned
  // casts, which is well defined. The low 24 bits over 16777215 give 0 to 1, both ends included.
  double lattice(int64_t x, int64_t y) const {
    uint64_t h = seed ^ (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
                 (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<double>(h & 0xFFFFFF) / 16777215.0;
  }
  double at(double x, double y) const {
    // Floor, not a plain cast, since hole edges ask for negative coordinates: -0.3 lies in cell -1
    // at 0.7, where truncation would put it in cell 0 at -0.3.
    const double fx = std::floor(x), fy = std::floor(y);
    const int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
    double tx = x - fx, ty = y - fy;
    // Eases the fraction so that the slope is zero at the lattice points and no creases show along
    // cell borders: 0.25 becomes 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy), b = lattice(ix + 1, iy);
    const double c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
  }
};

// A core with all its random choices already made, in slide pixels, so that painting it takes no
// more draws. The holes hold absolute positions, and row and column let a planned fault find its
// core again.
struct Core {
  double cx, cy, radius;
  double wobble[3], phase[3];
  std::vector<std::array<double, 3>> holes;  // x, y, radius
  double stain_mix;                          // 0 purple .. 1 pink
  enum class Stain { he, pale, fragmented } stain = Stain::he;
  uint32_t row = 0, column = 0;
};

// Colours stay in doubles on the 0 to 255 scale while they are mixed; clamp_byte rounds them only
// when a pixel is stored.
struct Rgb {
  double r, g, b;
};

// Does not limit t: outside 0 to 1 it would overshoot both colours, so callers keep it in range.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Rounds before clamping, so 254.6 gives 255 and -3 gives 0 instead of wrapping in the byte.
uint8_t clamp_byte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Whole-number harmonics make the outline meet itself after a full turn. With each wobble below
// 0.045 the radius grows by at most 1.045 cubed, about 1.14, which the 1.2 radii box used for
// painting allows for.
double core_radius_at(const Core& core, double angle) {
  double r = core.radius;
  const int harmonics[3] = {2, 3, 5};
  for (int k = 0; k < 3; ++k)
    r *= 1.0 + core.wobble[k] * std::sin(harmonics[k] * angle + core.phase[k]);
  return r;
}

}  // namespace

// Needs at least one row and one column, since the pitch divides by the rows and the block count
// is clamped to the columns.
PaintedSlide paint_slide(const SlidePlan& plan) {
  // The main sequence: empty places, rotation, jitter, core shapes, light spot and dust come from
  // it in that order. An extra draw anywhere changes everything drawn after it, so optional
  // features use sequences of their own.
  Random random{plan.seed};
  PaintedSlide slide;
  DecodedImage& image = slide.image;
  image.width = plan.width;
  image.height = plan.height;
  // Three interleaved bytes per pixel, row by row. Widening to size_t first keeps the product from
  // overflowing 32 bits on large slides.
  image.pixels.resize(3 * static_cast<size_t>(plan.width) * plan.height);

  // Missing cells: never empty a whole row or column.
  std::set<std::pair<uint32_t, uint32_t>> missing;
  // Repeated places do not grow the set, and the cap on tries ends the loop when the plan asks for
  // more empty places than the rule below allows; the slide then has fewer.
  for (uint32_t tries = 0; missing.size() < plan.missing && tries < 1000; ++tries) {
    const uint32_t r = static_cast<uint32_t>(random.next() % plan.rows);
    const uint32_t c = static_cast<uint32_t>(random.next() % plan.cols);
    uint32_t in_row = 0, in_col = 0;
    for (const auto& [mr, mc] : missing) in_row += mr == r, in_col += mc == c;
    // With 8 columns a row holding 6 empty places may take a seventh, as 7 < 8, but not an eighth,
    // so one core stays in each row and column.
    if (in_row + 1 < plan.cols && in_col + 1 < plan.rows) missing.insert({r, c});
  }
  slide.missing_cells.assign(missing.begin(), missing.end());

  const double used = 1.0 - 2.0 * plan.margin;
  // Blocks: a gap of one pitch between them, so the array is wider.
  const uint32_t blocks = std::clamp<uint32_t>(plan.blocks, 1, plan.cols);
  // Width of the array in pitches: 8 columns in 2 blocks span 9, the extra one being the gap.
  const double spans = plan.cols + (blocks - 1.0);
  // The tighter direction decides, so the array fits both ways. For 3200 by 2400 with 8 columns, 6
  // rows and margin 0.08 both give 336 pixels.
  const double pitch = std::min(plan.width * used / spans, plan.height * used / plan.rows);
  // Integer division spreads the columns as evenly as it can: 8 columns in 3 blocks give runs of
  // 3, 3 and 2.
  const auto block_of = [&](uint32_t c) { return c * blocks / plan.cols; };
  // What real slides show draws from its own sequence, so that the slides
  // without it keep every pixel.
  Random features{plan.seed ^ 0x5EEDF00Dull};
  const double angle = random.between(-1, 1) * plan.rotation_degrees * std::numbers::pi / 180.0;
  const double mid_x = plan.width / 2.0, mid_y = plan.height / 2.0;
  // A section's own lost and folded cores, from its own sequence.
  std::set<std::pair<uint32_t, uint32_t>> lost, folded;
  if (plan.section != 0) {
    // Mixing in the section number lets sections of one block lose different cores, while the main
    // sequence, and with it the shared layout, is left untouched.
    Random pick{plan.seed * 31 + plan.section};
    for (uint32_t tries = 0; tries < 10000 && lost.size() + folded.size() < plan.lost + plan.folded;
         ++tries) {
      // The braces guarantee that the row is drawn before the column; as plain function arguments
      // the order would be open.
      const std::pair<uint32_t, uint32_t> place{static_cast<uint32_t>(pick.next() % plan.rows),
                                                static_cast<uint32_t>(pick.next() % plan.cols)};
      // One fate per place: an empty place cannot be lost, nor a lost one folded. Lost places are
      // filled first, and the cap on tries stops a plan that asks for more than the grid holds.
      if (missing.count(place) || lost.count(place) || folded.count(place)) continue;
      (lost.size() < plan.lost ? lost : folded).insert(place);
    }
  }
  const double section_turn = plan.section_turn * std::numbers::pi / 180.0;
  std::vector<Core> cores;
  // Each place takes its full set of draws even when nothing is painted there. Leaving a core out
  // only at the end of the loop body keeps a lost core or an empty column from changing the shapes
  // and offsets of the others.
  for (uint32_t r = 0; r < plan.rows; ++r) {
    for (uint32_t c = 0; c < plan.cols; ++c) {
      const double block = block_of(c);
      // Offsets in pixels from the slide's middle. With 8 columns in 2 blocks, column 0 lies at -4
      // pitches, columns 3 and 4 at -1 and 1, column 7 at 4. Block shifts are centred likewise: a
      // shift of 0.5 moves the two blocks by -0.25 and 0.25.
      double gx =
          (c + block - (spans - 1) / 2.0) * pitch + random.between(-1, 1) * plan.jitter * pitch;
      double gy = (r - (plan.rows - 1) / 2.0) * pitch +
                  random.between(-1, 1) * plan.jitter * pitch +
                  (blocks > 1 ? (block - (blocks - 1) / 2.0) * plan.block_shift * pitch : 0.0);
      if (plan.shear != 0 || plan.bend != 0) {
        // Across the array from -1 to 1, for the bow of rows and columns.
        const double across = plan.cols > 1 ? 2.0 * c / (plan.cols - 1) - 1 : 0;
        const double down = plan.rows > 1 ? 2.0 * r / (plan.rows - 1) - 1 : 0;
        // Shear is measured from the middle row, so the array stays centred: at 0.08 with 6 rows
        // the last row moves 0.2 pitch right and the first 0.2 left. The bow is zero at the outer
        // rows and columns and largest in the middle.
        gx += (plan.shear * (r - (plan.rows - 1) / 2.0) + plan.bend * (1 - down * down)) * pitch;
        gy += plan.bend * (1 - across * across) * pitch;
      }
      Core core;
      core.row = r;
      core.column = c;
      core.cx = mid_x + gx * std::cos(angle) - gy * std::sin(angle);
      core.cy = mid_y + gx * std::sin(angle) + gy * std::cos(angle);
      // At 0.47 of a pitch, neighbours are nominally only 0.06 pitch apart, a gap that the random
      // radius, wobble and jitter can close; at 0.34 they stay well separated.
      core.radius = pitch * (plan.touching ? 0.47 : 0.34) * random.between(0.92, 1.06);
      if (plan.section != 0) {
        // The section on the glass: mirrored, turned about the middle, shifted.
        const double dx = core.cx - mid_x;
        // The flip comes before the turn; swapping them would turn a mirrored section the other
        // way.
        const double dy = plan.section_mirrored ? mid_y - core.cy : core.cy - mid_y;
        core.cx = mid_x + dx * std::cos(section_turn) - dy * std::sin(section_turn) +
                  plan.section_shift_x * pitch;
        core.cy = mid_y + dx * std::sin(section_turn) + dy * std::cos(section_turn) +
                  plan.section_shift_y * pitch;
        if (folded.count({r, c})) {
          core.cx += 0.12 * pitch;
          core.cy -= 0.08 * pitch;
          core.radius *= 0.8;
        }
      }
      // Recorded after the section's moves, so the truth gives the place on the finished slide:
      // for a folded core the moved centre, for a lost one where it would have been.
      PlaceTruth truth{r, c, core.cx, core.cy, PlaceTruth::State::painted};
      const bool emptied = missing.count({r, c}) != 0 ||
                           std::find(plan.empty_columns.begin(), plan.empty_columns.end(), c) !=
                               plan.empty_columns.end();
      if (emptied) truth.state = PlaceTruth::State::empty;
      if (lost.count({r, c})) truth.state = PlaceTruth::State::lost;
      slide.places.push_back(truth);
      for (int k = 0; k < 3; ++k) {
        core.wobble[k] = random.between(0.0, 0.045);
        core.phase[k] = random.between(0, 2 * std::numbers::pi);
      }
      const int hole_count = static_cast<int>(random.next() % 4);
      for (int h = 0; h < hole_count; ++h) {
        // Centres within 0.55 radius and hole sizes up to 0.12 keep holes inside the outline. They
        // are set from the final centre, so they move with a core the section has displaced.
        const double a = random.between(0, 2 * std::numbers::pi),
                     d = random.between(0, 0.55) * core.radius;
        core.holes.push_back({core.cx + d * std::cos(a), core.cy + d * std::sin(a),
                              core.radius * random.between(0.04, 0.12)});
      }
      core.stain_mix = random.between(0.25, 0.75);
      if (plan.pale > 0 || plan.fragmented > 0) {
        // One draw decides both shares: with pale 0.2 and fragmented 0.1, 0.15 is pale, 0.25
        // fragmented and 0.4 ordinary. Pen strokes draw from this sequence later, so turning these
        // shares on also moves them.
        const double pick = features.uniform();
        if (pick < plan.pale)
          core.stain = Core::Stain::pale;
        else if (pick < plan.pale + plan.fragmented)
          core.stain = Core::Stain::fragmented;
      }
      if (!emptied && !lost.count({r, c})) {
        cores.push_back(core);
        // The radius given out is the nominal one, without the wobble of the outline.
        slide.cores.push_back({core.cx, core.cy, core.radius});
      }
    }
  }

  // Background: illumination falls off from a bright spot; fine noise on top.
  const double light_x = random.between(0.3, 0.7) * plan.width;
  const double light_y = random.between(0.3, 0.7) * plan.height;
  const double diagonal = std::hypot(plan.width, plan.height);
  const Rgb paper = plan.multicolour ? Rgb{10, 10, 12} : Rgb{244, 241, 245};
  Random grain{plan.seed ^ 0xA5A5A5A5ull};
  for (uint32_t y = 0; y < plan.height; ++y) {
    uint8_t* row = image.pixels.data() + 3 * static_cast<size_t>(y) * plan.width;
    for (uint32_t x = 0; x < plan.width; ++x) {
      // The loss would be 5 percent a whole diagonal away; with the bright spot in the middle part
      // of the slide, a corner loses 3.5 percent at most.
      const double shade = 1.0 - 0.05 * std::hypot(x - light_x, y - light_y) / diagonal;
      // One draw per pixel, up to 3 levels either way, shared by the three channels so that the
      // noise is grey.
      const double noise = (static_cast<double>(grain.next() & 0xFF) / 255.0 - 0.5) * 6.0;
      row[3 * x] = clamp_byte(paper.r * shade + noise);
      row[3 * x + 1] = clamp_byte(paper.g * shade + noise);
      row[3 * x + 2] = clamp_byte(paper.b * shade + noise);
    }
  }

  const Rgb haematoxylin{96, 58, 148};
  const Rgb eosin{214, 118, 168};
  const Rgb hole = plan.multicolour ? paper : Rgb{236, 226, 236};
  const Rgb pale_blue{226, 226, 238};
  const Rgb dab{170, 120, 80};
  const Rgb dab_dark{110, 70, 40};
  const ValueNoise coarse{plan.seed * 3 + 1}, fine{plan.seed * 7 + 5};
  for (const Core& core : cores) {
    const double reach = core.radius * 1.2;
    // The box is clipped to the slide, so a core partly outside is cut off and one wholly outside
    // gives an empty range.
    const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(core.cx - reach));
    const int64_t x1 = std::min<int64_t>(plan.width - 1, static_cast<int64_t>(core.cx + reach));
    const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(core.cy - reach));
    const int64_t y1 = std::min<int64_t>(plan.height - 1, static_cast<int64_t>(core.cy + reach));
    // Ties the stain pattern to the core's size: a radius of 110 gives lattice cells of 22 pixels.
    // The speckle below keeps a fixed cell of 2.5 pixels instead.
    const double texture_scale = core.radius / 5.0;
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x) {
        const double dx = x - core.cx, dy = y - core.cy;
        // Pixels from the outline along the ray from the centre, positive inside.
        const double edge = core_radius_at(core, std::atan2(dy, dx)) - std::hypot(dx, dy);
        if (edge <= -1.0) continue;
        // A soft rim one pixel wide just outside the outline: an edge of -0.4 covers 0.6, and from
        // 0 inwards the core covers fully.
        const double coverage = std::clamp(edge + 1.0, 0.0, 1.0) / 1.0;
        // Three octaves of noise for the stain, a fine one for nuclei-like grain.
        const double t =
            0.55 * coarse.at(x / texture_scale, y / texture_scale) +
            0.3 * coarse.at(x / texture_scale * 2.3 + 17, y / texture_scale * 2.3 + 5) +
            0.15 * coarse.at(x / texture_scale * 5.1 + 3, y / texture_scale * 5.1 + 29);
        const double speckle = fine.at(x / 2.5, y / 2.5);
        Rgb tissue =
            mix(haematoxylin, eosin, std::clamp(core.stain_mix + (t - 0.5) * 0.9, 0.0, 1.0));
        tissue = mix(tissue, haematoxylin, speckle * 0.25);
        // Checked first, so a multicolour slide ignores a core's pale or fragmented stain.
        if (plan.multicolour) {
          // Nuclei where the fine noise peaks; cells between them lit by the
          // core's markers, as bright as the coarse noise says, and dark gaps
          // where it is low.
          const Rgb nucleus{40, 70, 235}, marker_a{210, 50, 60}, marker_b{50, 200, 80};
          // Noise up to 0.45 leaves a dark gap and 0.9 is fully lit; 0.6 gives a third.
          const double lit = std::clamp((t - 0.45) / 0.45, 0.0, 1.0);
          tissue = speckle > 0.7 ? mix(paper, nucleus, 0.6 + 0.4 * t)
                                 : mix(paper, mix(marker_a, marker_b, core.stain_mix), 0.75 * lit);
        } else if (core.stain == Core::Stain::pale) {
          // Haematoxylin alone, a few percent darker than the glass.
          tissue = mix(paper, pale_blue, 0.55 + 0.45 * t);
        } else if (core.stain == Core::Stain::fragmented) {
          // DAB grains where the fine noise is high, bare tissue between.
          tissue = speckle > 0.55 ? mix(dab, dab_dark, t) : mix(paper, pale_blue, 0.3);
        }
        for (const auto& [hx, hy, hr] : core.holes) {
          // The noise varies the hole's radius between 0.75 and 1.25 of its size, so the rim is
          // uneven rather than a circle.
          const double ragged =
              hr * (0.75 + 0.5 * fine.at((x - hx) / (hr * 0.6) + 50, (y - hy) / (hr * 0.6)));
          const double inside = ragged - std::hypot(x - hx, y - hy);
          // Fades in over about two pixels and stops at 0.9, so a trace of tissue colour stays
          // even in the middle of a hole.
          if (inside > 0) tissue = mix(tissue, hole, std::clamp(inside / 2.0, 0.0, 0.9));
        }
        uint8_t* px = image.pixels.data() + 3 * (static_cast<size_t>(y) * plan.width + x);
        // Blending over what is already there gives smooth rims against the shaded glass, and
        // where cores touch the later one lies on top.
        const Rgb under{static_cast<double>(px[0]), static_cast<double>(px[1]),
                        static_cast<double>(px[2])};
        const Rgb out = mix(under, tissue, std::clamp(coverage, 0.0, 1.0));
        px[0] = clamp_byte(out.r), px[1] = clamp_byte(out.g), px[2] = clamp_byte(out.b);
      }
    }
  }

  // What spoils single cores, over their painted pixels.
  for (const SlidePlan::FaultAt& at : plan.core_faults) {
    // Only painted cores are searched, so a fault planned for an empty, lost or nonexistent place
    // is skipped. Faults run in the plan's order on finished pixels, so two on one core add up.
    const auto found = std::find_if(cores.begin(), cores.end(), [&](const Core& core) {
      return core.row == at.row && core.column == at.column;
    });
    if (found == cores.end()) continue;
    const Core& core = *found;
    // Wider than the core so that blur has glass around the rim to mix in; the other faults are
    // cut back to 1.02 radii below.
    const double reach = core.radius * 1.25;
    const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(core.cx - reach));
    const int64_t x1 = std::min<int64_t>(plan.width - 1, static_cast<int64_t>(core.cx + reach));
    const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(core.cy - reach));
    const int64_t y1 = std::min<int64_t>(plan.height - 1, static_cast<int64_t>(core.cy + reach));
    const auto pixel_at = [&](int64_t x, int64_t y) {
      return image.pixels.data() + 3 * (static_cast<size_t>(y) * plan.width + x);
    };
    if (at.fault == SlidePlan::CoreFault::blur) {
      // Three passes of a box as wide as a tenth of the core: near a Gaussian.
      const int64_t half = std::max<int64_t>(1, static_cast<int64_t>(core.radius / 10));
      // The box is copied into doubles, so the six passes do not pile up rounding errors; bytes
      // are written back once at the end. For a radius of 110, half is 11 and the averaging window
      // 23 pixels.
      const int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
      std::vector<double> plane(static_cast<size_t>(w * h * 3));
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k)
            plane[static_cast<size_t>((y * w + x) * 3 + k)] = pixel_at(x0 + x, y0 + y)[k];
      // Even passes run across and odd ones down: three in each direction, far cheaper than
      // averaging a full square every time.
      for (int pass = 0; pass < 6; ++pass) {
        const bool across = pass % 2 == 0;
        // Each pass writes to a fresh plane; in place, it would average values it had already
        // blurred.
        std::vector<double> next(plane.size());
        for (int64_t y = 0; y < h; ++y)
          for (int64_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
              double sum = 0;
              for (int64_t d = -half; d <= half; ++d) {
                // Beyond the border the nearest pixel is repeated, so each sum has the 2 * half +
                // 1 terms it is divided by and the border does not darken.
                const int64_t sx = std::clamp<int64_t>(across ? x + d : x, 0, w - 1);
                const int64_t sy = std::clamp<int64_t>(across ? y : y + d, 0, h - 1);
                sum += plane[static_cast<size_t>((sy * w + sx) * 3 + k)];
              }
              next[static_cast<size_t>((y * w + x) * 3 + k)] =
                  sum / static_cast<double>(2 * half + 1);
            }
        plane = std::move(next);
      }
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k)
            pixel_at(x0 + x, y0 + y)[k] =
                clamp_byte(plane[static_cast<size_t>((y * w + x) * 3 + k)]);
      continue;
    }
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x) {
        const double dx = x - core.cx, dy = y - core.cy, d = std::hypot(dx, dy);
        if (d > core.radius * 1.02) continue;
        uint8_t* px = pixel_at(x, y);
        switch (at.fault) {
          // The weights 0.6 and 0.8 form a unit vector, so their sum is the distance from a
          // slanted line through the centre, and the band is 0.44 radius wide. Squaring turns 128
          // into 64 and leaves 255 as it is.
          case SlidePlan::CoreFault::fold:
            // Laid twice: the transmitted light squared.
            if (std::abs(dx * 0.6 + dy * 0.8) < core.radius * 0.22)
              for (int k = 0; k < 3; ++k) px[k] = clamp_byte(px[k] * px[k] / 255.0);
            break;
          case SlidePlan::CoreFault::ink:
            if (dx > core.radius * 0.3) px[0] = 40, px[1] = 135, px[2] = 75;
            break;
          case SlidePlan::CoreFault::pieces:
            if (std::abs(dx) < core.radius * 0.2 || std::abs(dy) < core.radius * 0.2)
              px[0] = 244, px[1] = 241, px[2] = 245;
            break;
          case SlidePlan::CoreFault::bubble: {
            // Signed distance from a circle of 0.4 radius, set a little right of the centre:
            // within 1.5 pixels lies the dark ring, below that the inside, lifted halfway to
            // white, as 100 to 178.
            const double ring = std::hypot(dx - core.radius * 0.2, dy) - core.radius * 0.4;
            if (std::abs(ring) < 1.5)
              for (int k = 0; k < 3; ++k) px[k] = clamp_byte(px[k] * 0.45);
            else if (ring < 0)
              for (int k = 0; k < 3; ++k) px[k] = clamp_byte(px[k] + (255 - px[k]) * 0.5);
            break;
          }
          // Blur has already left through the continue above; the case keeps the switch complete
          // for the enumeration.
          case SlidePlan::CoreFault::blur:
            break;
        }
      }
    }
  }

  // Dust and debris: small dark specks anywhere.
  const uint64_t specks = static_cast<uint64_t>(plan.width) * plan.height / 60000 + 20;
  // The number follows the area: 3200 by 2400 pixels give 128 + 20 = 148 specks.
  for (uint64_t s = 0; s < specks; ++s) {
    const double sx = random.uniform() * plan.width, sy = random.uniform() * plan.height;
    const double sr =
        random.between(0.6, 1.0) * std::max(1.5, pitch * 0.012) * (random.uniform() < 0.1 ? 3 : 1);
    const double darkness = random.between(0.3, 0.7);
    for (int64_t y = static_cast<int64_t>(sy - sr); y <= static_cast<int64_t>(sy + sr); ++y) {
      for (int64_t x = static_cast<int64_t>(sx - sr); x <= static_cast<int64_t>(sx + sr); ++x) {
        if (x < 0 || y < 0 || x >= plan.width || y >= plan.height) continue;
        if (std::hypot(x - sx, y - sy) > sr) continue;
        uint8_t* px = image.pixels.data() + 3 * (static_cast<size_t>(y) * plan.width + x);
        // Scales the pixel rather than replacing it, so what lies under a speck shows through and
        // overlapping specks get darker.
        for (int k = 0; k < 3; ++k) px[k] = clamp_byte(px[k] * darkness);
      }
    }
  }
  // A disc of one colour, as ink or a mark lays it.
  const auto blot = [&](double cx, double cy, double radius, std::array<uint8_t, 3> colour) {
    for (int64_t py = static_cast<int64_t>(cy - radius); py <= static_cast<int64_t>(cy + radius);
         ++py) {
      for (int64_t px = static_cast<int64_t>(cx - radius); px <= static_cast<int64_t>(cx + radius);
           ++px) {
        // Clipping each pixel here lets callers lay discs partly or wholly off the slide, as
        // wandering strokes do.
        if (px < 0 || py < 0 || px >= plan.width || py >= plan.height) continue;
        if (std::hypot(px - cx, py - cy) > radius) continue;
        uint8_t* pixel = image.pixels.data() + 3 * (static_cast<size_t>(py) * plan.width + px);
        pixel[0] = colour[0], pixel[1] = colour[1], pixel[2] = colour[2];
      }
    }
  };
  // Pen strokes: dark blue-black curves, a few pixels wide, across the slide.
  for (uint32_t k = 0; k < plan.pen_strokes; ++k) {
    double x = features.uniform() * plan.width, y = features.uniform() * plan.height;
    double heading = features.between(0, 2 * std::numbers::pi);
    const double width = std::max(2.0, pitch * 0.04);
    // Steps are one pixel long, so a pitch of 336 gives a stroke of 1008 pixels. Width goes to
    // blot as a radius, so the line is twice as thick, and the overlapping discs leave no gaps.
    const int steps = static_cast<int>(pitch * 3);
    for (int step = 0; step < steps; ++step) {
      heading += features.between(-0.05, 0.05);
      x += std::cos(heading), y += std::sin(heading);
      blot(x, y, width, {40, 45, 90});
    }
  }
  // The glass's edge: a dark band along the left side, ragged.
  if (plan.slide_edge) {
    // On a 3200 pixel slide the depth is 64 and the sine moves the border between about 51 and 77
    // pixels.
    const double depth = plan.width * 0.02;
    for (uint32_t y = 0; y < plan.height; ++y) {
      const double reach = depth * (0.8 + 0.4 * std::sin(y / (plan.height / 7.0)));
      for (uint32_t x = 0; x < reach && x < plan.width; ++x) {
        uint8_t* pixel = image.pixels.data() + 3 * (static_cast<size_t>(y) * plan.width + x);
        pixel[0] = 70, pixel[1] = 70, pixel[2] = 75;
      }
    }
  }

  // What a photo of the whole glass shows besides the array, each from its
  // own draws, so that the slides above keep their pixels.
  Random extras{plan.seed ^ 0xC0FFEEull};
  // A stroke from (x, y) along `heading`, `length` long, turning a little.
  const auto stroke = [&](double x, double y, double heading, double length, double width,
                          std::array<uint8_t, 3> colour) {
    // One disc per pixel of length, as for the pen, but with the heading drawn from extras so that
    // pen strokes are unaffected.
    for (double done = 0; done < length; done += 1) {
      heading += extras.between(-0.06, 0.06);
      x += std::cos(heading), y += std::sin(heading);
      blot(x, y, width, colour);
    }
  };
  if (plan.printed_mark) {
    // Two crossed bars, a pitch long, in the top-left margin.
    const double cx = plan.width * std::max(0.04, plan.margin / 2),
                 cy = plan.height * std::max(0.05, plan.margin / 2);
    // Bar is a radius too, so each arm is twice that thick. The mark takes no random draws and
    // cannot shift the letters or patches.
    const double half = pitch * 0.5, bar = std::max(2.0, pitch * 0.08);
    for (double t = -half; t <= half; t += 1) {
      blot(cx + t, cy, bar, {55, 55, 60});
      blot(cx, cy + t, bar, {55, 55, 60});
    }
  }
  for (uint32_t k = 0; k < plan.label_letters; ++k) {
    // Each letter two or three strokes of ink, letters a little over half a
    // pitch apart, written down the right margin.
    const double x = plan.width * (1 - std::max(0.03, plan.margin / 3)) + extras.between(-3, 3);
    // Letters start a fifth of the way down; a long label runs off the bottom, where blot clips
    // it.
    const double y = plan.height * 0.2 + k * pitch * 0.6;
    const int strokes = 2 + static_cast<int>(extras.uniform() * 2);
    for (int n = 0; n < strokes; ++n)
      stroke(x + extras.between(-0.15, 0.15) * pitch, y + extras.between(-0.15, 0.15) * pitch,
             extras.between(0, 2 * std::numbers::pi), pitch * 0.3, std::max(1.5, pitch * 0.035),
             {35, 40, 85});
  }
  if (plan.edge_patches) {
    // Two columns of dark patches about half a pitch apart down the right edge,
    // over a ragged grey shadow.
    for (uint32_t y = 0; y < plan.height; ++y) {
      const double reach = pitch * (0.9 + 0.3 * std::sin(y / (pitch * 0.7)));
      // Limiting the reach to the width keeps the unsigned subtraction from wrapping on a slide
      // narrower than the band.
      for (uint32_t x = plan.width - std::min<uint32_t>(plan.width, static_cast<uint32_t>(reach));
           x < plan.width; ++x) {
        uint8_t* pixel = image.pixels.data() + 3 * (static_cast<size_t>(y) * plan.width + x);
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(pixel[c] * 0.8);
      }
    }
    // Rows 0.55 pitch apart and columns at 0.3 and 0.85 pitch from the edge make a square lattice
    // of its own, finer than the array's.
    for (double y = pitch * 0.3; y < plan.height; y += pitch * 0.55) {
      for (const double in : {0.3, 0.85})
        blot(plan.width - in * pitch + extras.between(-2, 2), y + extras.between(-2, 2),
             pitch * extras.between(0.19, 0.24), {95, 75, 85});
    }
  }
  if (plan.uneven_light > 0) {
    // Light falling off towards the bottom-right corner, with a grey cast.
    for (uint32_t y = 0; y < plan.height; ++y) {
      for (uint32_t x = 0; x < plan.width; ++x) {
        // Zero at the top left and the full share at the bottom right: with 0.3 the middle loses
        // 0.15. It dims ink, marks and patches as well, since they are already painted.
        const double fall = plan.uneven_light * (0.5 * x / plan.width + 0.5 * y / plan.height);
        uint8_t* pixel = image.pixels.data() + 3 * (static_cast<size_t>(y) * plan.width + x);
        const double cast[3] = {0.97, 0.96, 0.93};
        for (int c = 0; c < 3; ++c) pixel[c] = clamp_byte(pixel[c] * (1 - fall) * cast[c]);
      }
    }
  }

  // The scanner's own colours, last.
  const bool tinted = plan.tint[0] != 1.0 || plan.tint[1] != 1.0 || plan.tint[2] != 1.0;
  // Tint comes before inversion, so it always scales the bright-field colours: 244 at 0.9 becomes
  // 220 and, inverted, 35. The index modulo 3 picks the channel of the interleaved bytes.
  if (tinted || plan.fluorescence) {
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      uint8_t value = tinted ? clamp_byte(image.pixels[i] * plan.tint[i % 3]) : image.pixels[i];
      image.pixels[i] = plan.fluorescence ? static_cast<uint8_t>(255 - value) : value;
    }
  }
  return slide;
}

}  // namespace tmacut::tools
