/*
 * Measures the tissue inside core circles on a slide's working image: how much there is, its
 * pieces, focus, ink, folds and stain strength, and turns the figures into quality flags. Each
 * core goes through one pass that gathers its tissue pixels, and the later figures are computed
 * from that list. Stain densities come from a separation matrix built once per call and shared by
 * the cores of that call. Blur needs a second pass over the finished cores, because it compares
 * each one with the slide's median focus. Separate entry points estimate stain vectors from the
 * slide, measure extra channel planes over the same tissue pixels, and convert flags to and from
 * text.
 */
#include "measures/core_assessment.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "detection/ring_walk.hpp"

namespace tmacut {

namespace {

using Vector3 = std::array<double, 3>;

// A zero or NaN length gives the zero vector instead of a division by zero. In stain_vectors the
// cross product then has no length, and the pair is refused there.
Vector3 unit(const std::array<float, 3>& v) {
  const double length =
      std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                static_cast<double>(v[2]) * v[2]);
  if (!(length > 0)) return {0, 0, 0};
  return {v[0] / length, v[1] / length, v[2] / length};
}

Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length_of(const Vector3& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The densities no stain gives: green below two thirds of red's (green,
// cyan and blue inks absorb red more than green; haematoxylin, eosin and
// DAB all absorb green at least as much as red), over a red density that is
// colour, not noise; and black, dark in every channel alike.
bool ink_coloured(const uint8_t* rgb, const StainSeparation& separation) {
  // Densities rise as values fall, so "low green density" means bright green. With red at 100
  // (density 0.41), green must have a density under 0.244, which is a value of 146 or more.
  const float red = separation.density_of_value[rgb[0]];
  const float green = separation.density_of_value[rgb[1]];
  if (red > 0.25f && green < 0.6f * red) return true;
  // The black test needs both a dark brightest channel and a small spread: (50, 45, 40) counts as
  // ink, while (59, 30, 30) is dark but too coloured for this test.
  const uint8_t high = std::max({rgb[0], rgb[1], rgb[2]});
  const uint8_t low = std::min({rgb[0], rgb[1], rgb[2]});
  return high < 60 && high - low < 20;
}

// The pieces of the tissue in a box of `width` x `height` (1 where tissue):
// each 8-connected piece's size.
std::vector<uint32_t> piece_sizes(std::vector<uint8_t> mask, int64_t width, int64_t height) {
  // The mask is taken by value because the fill uses it as its own record: 1 is tissue not yet
  // reached, 2 is tissue already counted or waiting on the stack. The explicit stack keeps a large
  // piece from exhausting the call stack.
  std::vector<uint32_t> sizes;
  std::vector<int64_t> stack;
  for (int64_t start = 0; start < width * height; ++start) {
    if (mask[static_cast<size_t>(start)] != 1) continue;
    uint32_t size = 0;
    mask[static_cast<size_t>(start)] = 2;
    stack.push_back(start);
    while (!stack.empty()) {
      const int64_t at = stack.back();
      stack.pop_back();
      ++size;
      const int64_t x = at % width, y = at / width;
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const int64_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          uint8_t& next = mask[static_cast<size_t>(ny * width + nx)];
          if (next != 1) continue;
          // Marked when pushed, not when popped; otherwise a pixel with several neighbours in the
          // piece would be stacked and counted more than once.
          next = 2;
          stack.push_back(ny * width + nx);
        }
      }
    }
    sizes.push_back(size);
  }
  return sizes;
}

// The value below which 95 % of a histogram's counts lie.
double percentile_95(const std::array<uint64_t, 256>& counts, uint64_t total) {
  if (total == 0) return 0;
  const double wanted = 0.95 * static_cast<double>(total);
  uint64_t seen = 0;
  for (size_t v = 0; v < counts.size(); ++v) {
    seen += counts[v];
    // With 90 counts at value 10 and 10 at value 200, 95 are wanted: 90 are seen at 10, 100 at
    // 200, so the result is 200.
    if (static_cast<double>(seen) >= wanted) return static_cast<double>(v);
  }
  return 255;
}

// The share of a core's densities that lie at least `fold_darker` times its
// typical dense tissue (the `fold_reference` quantile: not the median, which
// in a core of dense tumour amid pale stroma is the stroma's) and
// `fold_excess` above it.
double share_folded(const std::vector<float>& densities, const QcLimits& limits) {
  if (densities.empty()) return 0;
  // nth_element reorders its input, so it works on a copy. The quantile's index is rounded down,
  // and fold_reference has to lie between 0 and 1 for it to stay inside the vector.
  std::vector<float> sorted = densities;
  const size_t at =
      static_cast<size_t>(limits.fold_reference * static_cast<double>(sorted.size() - 1));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(at), sorted.end());
  const double typical = sorted[at];
  // Both conditions must hold, hence the larger bound. Were fold_darker 2 and fold_excess 0.3, a
  // typical density of 0.1 would ask for 0.4 (the excess decides) and one of 0.5 for 1.0 (the
  // ratio decides). The excess keeps slight variation in pale tissue from passing as a fold.
  const double least = std::max(limits.fold_darker * typical, typical + limits.fold_excess);
  const auto folded =
      std::count_if(densities.begin(), densities.end(), [&](float d) { return d >= least; });
  return static_cast<double>(folded) / static_cast<double>(densities.size());
}

// The flags a core's own figures raise (blurred is judged on the slide).
std::vector<QcFlag> flags_of(const CoreQc& qc, const QcLimits& limits) {
  std::vector<QcFlag> flags;
  // Walking kQcFlags fixes the order of the result, and with it the order of the codes in qc_text.
  // A flag absent from that list can be neither raised here nor read back by read_qc_text.
  for (const QcFlag flag : kQcFlags) {
    bool raised = false;
    switch (flag) {
      case QcFlag::little_tissue:
        raised = qc.tissue < limits.least_tissue;
        break;
      case QcFlag::in_pieces:
        raised = qc.fragments >= 2 && qc.largest_fragment < limits.largest_fragment;
        break;
      case QcFlag::folded:
        raised = qc.fold >= limits.fold_share;
        break;
      case QcFlag::blurred:
        // A ratio of zero stands for "not compared" and raises nothing. Only assess_cores sets the
        // ratio, so the flags have to be worked out again after it does.
        raised = qc.focus_ratio > 0 && qc.focus_ratio < limits.focus_ratio;
        break;
      case QcFlag::marked:
        raised = qc.ink >= limits.ink_share;
        break;
    }
    if (raised) flags.push_back(flag);
  }
  return flags;
}

}  // namespace

// The optional is dereferenced unchecked because these constants always pass stain_vectors: they
// are non-negative, and haematoxylin lies roughly 37 to 39 degrees from either partner, far above
// the limit. A changed constant must keep to that. Any pair other than haematoxylin_dab gets
// eosin.
StainVectors standard_vectors(StainPair pair) {
  const std::array<float, 3> haematoxylin{0.650f, 0.704f, 0.286f};
  const std::array<float, 3> dab{0.268f, 0.570f, 0.776f};
  const std::array<float, 3> eosin{0.072f, 0.990f, 0.105f};
  return *stain_vectors(haematoxylin, pair == StainPair::haematoxylin_dab ? dab : eosin);
}

std::optional<StainVectors> stain_vectors(const std::array<float, 3>& first,
                                          const std::array<float, 3>& second) {
  // Written as a negated comparison so that NaN is refused along with negative values.
  for (const float v : first)
    if (!(v >= 0)) return std::nullopt;
  for (const float v : second)
    if (!(v >= 0)) return std::nullopt;
  const Vector3 a = unit(first), b = unit(second);
  const Vector3 third = cross(a, b);
  // Both inputs have unit length, so this is the sine of the angle between them; 0.1 corresponds
  // to about 5.7 degrees. A zero input gives 0 and is refused by the same test.
  const double length = length_of(third);
  // Vectors less than about 6 degrees apart separate nothing.
  if (!(length > 0.1)) return std::nullopt;
  StainVectors vectors;
  for (size_t c = 0; c < 3; ++c) {
    vectors.rows[0][c] = static_cast<float>(a[c]);
    vectors.rows[1][c] = static_cast<float>(b[c]);
    // The third row is a unit vector perpendicular to both stains. It makes the matrix invertible
    // and takes up the colour that neither stain explains.
    vectors.rows[2][c] = static_cast<float>(third[c] / length);
  }
  return vectors;
}

StainSeparation stain_separation(const StainVectors& vectors) {
  StainSeparation separation;
  // Rows are stains and columns are colour channels, so a pixel's densities are the stain amounts
  // times this matrix. Its inverse is therefore indexed by channel first and stain second, the
  // order in which operator() reads it.
  const auto& m = vectors.rows;
  const auto at = [&](size_t r, size_t c) { return static_cast<double>(m[r][c]); };
  const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                     at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                     at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  // The adjugate over the determinant; stain_vectors never gives a singular
  // matrix.
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) {
      // Taking the two other rows and columns cyclically gives each cofactor its sign, so no
      // alternating factor is needed. Row and column are swapped here (r1 comes from c), which is
      // the adjugate's transpose.
      const size_t r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      separation.inverse[r][c] =
          static_cast<float>((at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1)) / det);
    }
  }
  // A table spares a logarithm for every pixel. Value 255 gives 0 and 26 about 0.99; the floor of
  // 1e-6 makes value 0 give 6 instead of infinity.
  for (size_t v = 0; v < 256; ++v)
    separation.density_of_value[v] =
        static_cast<float>(-std::log10(std::max(static_cast<double>(v) / 255.0, 1e-6)));
  return separation;
}

std::array<float, 3> StainSeparation::operator()(const uint8_t* rgb) const {
  const float od[3] = {density_of_value[rgb[0]], density_of_value[rgb[1]],
                       density_of_value[rgb[2]]};
  std::array<float, 3> density{};
  for (size_t s = 0; s < 3; ++s) {
    float sum = od[0] * inverse[0][s];
    sum += od[1] * inverse[1][s];
    sum += od[2] * inverse[2][s];
    // Noise or a colour outside the two stains can solve to a negative amount, which is raised to
    // zero.
    density[s] = std::max(sum, 0.0f);
  }
  return density;
}

// These codes are the format that qc_text writes and read_qc_text matches, so renaming one makes
// text stored earlier unreadable. A code must not contain a comma, which separates them there.
std::string_view qc_flag_code(QcFlag flag) {
  switch (flag) {
    case QcFlag::little_tissue:
      return "little_tissue";
    case QcFlag::in_pieces:
      return "in_pieces";
    case QcFlag::folded:
      return "folded";
    case QcFlag::blurred:
      return "blurred";
    case QcFlag::marked:
      return "marked";
  }
  return "";
}

namespace {

// One core judged with the slide's separation, made once for all its cores.
CoreAssessment assess_with(const AssessedSlide& slide, const CoreCircle& circle,
                           const AssessmentSettings& settings, const StainSeparation& separation) {
  const WorkingImage& working = *slide.working;
  const StainImage& stain = *slide.stain;
  // Colour is told from the buffer's size: three bytes for each pixel. Otherwise the
  // fluorescence-or-grey branch reads luma instead.
  const bool colour = working.rgb.size() == 3 * static_cast<size_t>(working.width) * working.height;
  const QcLimits& limits = settings.limits;

  // The box may begin at negative coordinates when the circle crosses the image's edge, hence the
  // signed arithmetic. Both ends are included: a centre at 10.5 with radius 3 spans 7 to 14, a
  // width of 8.
  const int64_t x0 = static_cast<int64_t>(std::floor(circle.x - circle.radius));
  const int64_t y0 = static_cast<int64_t>(std::floor(circle.y - circle.radius));
  const int64_t x1 = static_cast<int64_t>(std::ceil(circle.x + circle.radius));
  const int64_t y1 = static_cast<int64_t>(std::ceil(circle.y + circle.radius));
  const int64_t box_width = x1 - x0 + 1, box_height = y1 - y0 + 1;
  std::vector<uint8_t> tissue_mask(static_cast<size_t>(box_width * box_height), 0);
  std::vector<size_t> tissue;   // image indices
  std::vector<size_t> uninked;  // the tissue no ink lies over
  uint64_t inside = 0, ink = 0;
  for_each_in_ring(working.width, working.height, circle.x, circle.y, 0.0f, circle.radius,
                   [&](std::optional<size_t> pixel) {
                     // Counted before the test for a pixel, so positions that come without one
                     // still enlarge the denominator. The tissue and ink shares then refer to the
                     // whole circle walked, not only to the part with image data.
                     ++inside;
                     if (!pixel) return;
                     const size_t index = *pixel;
                     const bool inked = slide.bright_field && colour &&
                                        ink_coloured(working.rgb.data() + 3 * index, separation);
                     // Ink is counted before the tissue test, so marks on bare glass within the
                     // circle count too.
                     ink += inked;
                     if (stain.value[index] <= slide.tissue_threshold) return;
                     tissue.push_back(index);
                     if (!inked) uninked.push_back(index);
                     const int64_t px = static_cast<int64_t>(index % working.width);
                     const int64_t py = static_cast<int64_t>(index / working.width);
                     // The image index is converted to the box's own row and column, since
                     // piece_sizes knows only the box.
                     tissue_mask[static_cast<size_t>((py - y0) * box_width + (px - x0))] = 1;
                   });

  CoreAssessment assessment;
  CoreQc& qc = assessment.qc;
  StainMeasures& measures = assessment.stain;
  measures.bright_field = slide.bright_field;
  measures.pair = settings.pair;
  // Without any position walked there is nothing to divide by; the core is returned without
  // measures and without flags.
  if (inside == 0) return assessment;
  const double circle_pixels = static_cast<double>(inside);
  qc.tissue = static_cast<double>(tissue.size()) / circle_pixels;
  qc.ink = static_cast<double>(ink) / circle_pixels;

  // Fragments: pieces larger than a speck.
  const double least_piece = std::max(3.0, limits.least_piece_size * circle_pixels);
  uint64_t in_pieces = 0, largest = 0;
  for (const uint32_t size : piece_sizes(std::move(tissue_mask), box_width, box_height)) {
    // Specks count neither as fragments nor towards the total. Pieces of 600, 300 and 2 pixels
    // give two fragments and a largest share of 600 / 900 = 0.67.
    if (size < least_piece) continue;
    ++qc.fragments;
    in_pieces += size;
    largest = std::max<uint64_t>(largest, size);
  }
  qc.largest_fragment =
      in_pieces == 0 ? 0 : static_cast<double>(largest) / static_cast<double>(in_pieces);
  // The figures below divide by the number of tissue pixels. The flags are still judged here, so
  // that an empty core can be raised as little_tissue.
  if (tissue.empty()) {
    qc.flags = flags_of(qc, limits);
    return assessment;
  }
  const double tissue_pixels = static_cast<double>(tissue.size());

  // Focus: the energy of the stain's Laplacian over the tissue whose four
  // neighbours lie in the image, against the stain's variance there. Blur
  // takes the fine detail and leaves the contrast; the stain's strength
  // cancels. Ink, flat and sharp-edged, is left out.
  double laplacian_squares = 0, sum = 0, squares = 0;
  uint64_t focus_pixels = 0;
  const size_t row = working.width;
  for (const size_t index : uninked) {
    const size_t x = index % row, y = index / row;
    // Pixels on the image's border are skipped because the Laplacian reads one pixel to each side
    // and one row up and down; those reads would wrap into another row or leave the image.
    if (x == 0 || y == 0 || x + 1 >= working.width || y + 1 >= working.height) continue;
    const double v = stain.value[index];
    const double laplacian = 4.0 * v - stain.value[index - 1] - stain.value[index + 1] -
                             stain.value[index - row] - stain.value[index + row];
    laplacian_squares += laplacian * laplacian;
    sum += v;
    squares += v * v;
    ++focus_pixels;
  }
  // With fewer than ten pixels, or a flat stain whose variance is not above zero, focus stays
  // unset, and assess_cores leaves such a core out of the blur comparison. Doubling the stain
  // quadruples both the energy and the variance, so the quotient stays the same.
  if (focus_pixels >= 10) {
    const double n = static_cast<double>(focus_pixels);
    const double variance = squares / n - (sum / n) * (sum / n);
    if (variance > 0) qc.focus = laplacian_squares / n / variance;
  }

  if (slide.bright_field && colour) {
    // Densities of each tissue pixel: the stains, and the counterstain's for
    // the fold's test.
    std::vector<float> counterstain;
    // Inked pixels are left out of this list, so it can be shorter than the tissue. The fold's
    // share is scaled back to all tissue afterwards: 10 % folded among 800 uninked pixels of 1000
    // gives 0.08.
    counterstain.reserve(tissue.size());
    double first = 0, second = 0;
    uint64_t weak = 0, moderate = 0, strong = 0;
    const bool dab = settings.pair == StainPair::haematoxylin_dab;
    for (const size_t index : tissue) {
      const uint8_t* rgb = working.rgb.data() + 3 * index;
      const std::array<float, 3> density = separation(rgb);
      first += density[0];
      second += density[1];
      if (dab) {
        // The bands include their lower limit and exclude their upper one, so with ascending
        // limits a pixel falls into one band at most. Anything under weak_dab is negative and adds
        // only to the denominator.
        weak += density[1] >= settings.weak_dab && density[1] < settings.moderate_dab;
        moderate += density[1] >= settings.moderate_dab && density[1] < settings.strong_dab;
        strong += density[1] >= settings.strong_dab;
      }
      // Ink separates into haematoxylin too: it is no fold.
      if (!ink_coloured(rgb, separation)) counterstain.push_back(density[0]);
    }
    // The means cover all tissue pixels, inked ones included; only the fold and focus figures
    // leave ink out.
    measures.first = first / tissue_pixels;
    measures.second = second / tissue_pixels;
    if (dab) {
      measures.weak = static_cast<double>(weak) / tissue_pixels;
      measures.moderate = static_cast<double>(moderate) / tissue_pixels;
      measures.strong = static_cast<double>(strong) / tissue_pixels;
      measures.positive = measures.weak + measures.moderate + measures.strong;
      // Runs from 0 to 300. With shares of 0.2 weak, 0.1 moderate and 0.1 strong it is 100 * (0.2
      // + 0.2 + 0.3) = 70.
      measures.h_score = 100 * (measures.weak + 2 * measures.moderate + 3 * measures.strong);
    }
    // A fold lays the tissue on itself: its haematoxylin, which stains every
    // part of the tissue alike, is twice the core's own, where DAB marks only
    // what is positive.
    qc.fold = share_folded(counterstain, limits) * static_cast<double>(counterstain.size()) /
              tissue_pixels;
  } else {
    // Fluorescence, or a grey slide: each channel's values over the tissue.
    std::array<std::array<uint64_t, 256>, 3> counts{};
    std::array<double, 3> sums{};
    for (const size_t index : tissue) {
      for (size_t c = 0; c < 3; ++c) {
        // A slide without colour feeds its luma into all three channels, so their means and
        // percentiles come out equal.
        const uint8_t v = colour ? working.rgb[3 * index + c] : working.luma[index];
        ++counts[c][v];
        sums[c] += v;
      }
    }
    for (size_t c = 0; c < 3; ++c) {
      measures.channel_mean[c] = sums[c] / tissue_pixels;
      measures.channel_p95[c] = percentile_95(counts[c], tissue.size());
    }
    // A fold on a dark background: tissue far brighter than the core's own.
    std::vector<float> values;
    values.reserve(tissue.size());
    // The limits meet the stain value divided by 1000 here, not a density, so fold_excess is in
    // that unit on this branch. No ink needs leaving out, as ink is detected only on bright-field
    // colour slides.
    for (const size_t index : tissue) values.push_back(stain.value[index] / 1000.0f);
    qc.fold = share_folded(values, limits);
  }
  qc.flags = flags_of(qc, limits);
  return assessment;
}

// The stains' separation the settings ask for.
StainSeparation separation_of(const AssessmentSettings& settings) {
  // Vectors given in the settings take precedence over the pair's standard ones. The pair still
  // decides whether the DAB bands and the H-score are computed.
  return stain_separation(settings.vectors ? *settings.vectors : standard_vectors(settings.pair));
}

}  // namespace

// A core judged alone has no slide median to be compared with, so its focus_ratio is not set here.
// For many cores assess_cores is also cheaper, as it builds the separation once.
CoreAssessment assess_core(const AssessedSlide& slide, const CoreCircle& circle,
                           const AssessmentSettings& settings) {
  return assess_with(slide, circle, settings, separation_of(settings));
}

std::vector<CoreAssessment> assess_cores(const AssessedSlide& slide,
                                         const std::vector<CoreCircle>& circles,
                                         const std::vector<bool>& judged,
                                         const AssessmentSettings& settings) {
  std::vector<CoreAssessment> assessments;
  assessments.reserve(circles.size());
  const StainSeparation separation = separation_of(settings);
  for (const CoreCircle& circle : circles)
    assessments.push_back(assess_with(slide, circle, settings, separation));
  // Blur is told against the slide's own cores: their stain's texture sets
  // what sharp is.
  const QcLimits& limits = settings.limits;
  std::vector<double> focus;
  for (size_t k = 0; k < assessments.size(); ++k) {
    const CoreQc& qc = assessments[k].qc;
    // Only judged cores with enough tissue and a measured focus shape the median. A `judged`
    // shorter than `circles` counts the remainder as not judged; those cores are still assessed
    // and still receive a ratio below.
    if (k < judged.size() && judged[k] && qc.tissue >= limits.least_tissue && qc.focus > 0)
      focus.push_back(qc.focus);
  }
  // Too few cores give no dependable median, so the assessments go back with the flags from the
  // first pass and no focus_ratio.
  if (focus.size() < limits.least_cores_for_focus) return assessments;
  std::sort(focus.begin(), focus.end());
  // With an even count this is the upper of the two middle values: focuses of 1, 2, 4 and 8 give
  // 4, and the core at 2 gets a ratio of 0.5.
  const double median = focus[focus.size() / 2];
  for (CoreAssessment& assessment : assessments) {
    CoreQc& qc = assessment.qc;
    if (qc.focus > 0 && qc.tissue >= limits.least_tissue) qc.focus_ratio = qc.focus / median;
    // Rebuilt from scratch, not appended to, so flags from the first pass are not doubled.
    qc.flags = flags_of(qc, limits);
  }
  return assessments;
}

namespace {

// The eigenvectors of a symmetric 3 x 3 matrix (its columns, by Jacobi's
// rotations) and their eigenvalues, largest first.
struct Eigen {
  // values[k] belongs to vectors[k], and each entry of vectors is one whole eigenvector, not a row
  // of the matrix.
  std::array<double, 3> values{};
  std::array<Vector3, 3> vectors{};
};
Eigen symmetric_eigen(std::array<std::array<double, 3>, 3> a) {
  std::array<std::array<double, 3>, 3> v{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (int sweep = 0; sweep < 50; ++sweep) {
    // The squared off-diagonal part shrinks with each rotation; the loop ends once it is
    // negligible, and the limit of 50 sweeps guarantees an end.
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    if (off < 1e-30) break;
    for (size_t p = 0; p < 2; ++p) {
      for (size_t q = p + 1; q < 3; ++q) {
        // An entry that is already zero needs no rotation and would divide by zero in theta.
        if (std::fabs(a[p][q]) < 1e-300) continue;
        // Chooses the rotation that zeroes a[p][q], taking the smaller of the two possible angles
        // (45 degrees at most) for stability. With 2 on both diagonal places and 1 off them, theta
        // is 0 and t is 1, and the diagonal becomes 1 and 3.
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
        // Columns are rotated first, then rows, which keeps the matrix symmetric and its
        // eigenvalues unchanged. The old pair is saved before each write because both results need
        // both old values. Only the column rotation is applied to v, which gathers the
        // eigenvectors.
        for (size_t k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - sn * akq;
          a[k][q] = sn * akp + c * akq;
        }
        for (size_t k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - sn * aqk;
          a[q][k] = sn * apk + c * aqk;
        }
        for (size_t k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - sn * vkq;
          v[k][q] = sn * vkp + c * vkq;
        }
      }
    }
  }
  // Jacobi leaves the eigenvalues on the diagonal in no set order, so indices are sorted and
  // values and vectors are then copied by the same order.
  std::array<size_t, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(), [&](size_t i, size_t j) { return a[i][i] > a[j][j]; });
  Eigen eigen;
  for (size_t k = 0; k < 3; ++k) {
    eigen.values[k] = a[order[k]][order[k]];
    for (size_t r = 0; r < 3; ++r) eigen.vectors[k][r] = v[r][order[k]];
  }
  return eigen;
}

// Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. A zero vector
// counts as 180 degrees away, so it fails any closeness test.
double degrees_between(const Vector3& a, const std::array<float, 3>& b) {
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const double lengths =
      length_of(a) * std::sqrt(static_cast<double>(b[0]) * b[0] + static_cast<double>(b[1]) * b[1] +
                               static_cast<double>(b[2]) * b[2]);
  return lengths > 0 ? std::acos(std::clamp(dot / lengths, -1.0, 1.0)) * 180 / 3.14159265358979
                     : 180;
}

}  // namespace

std::optional<StainVectors> estimate_stain_vectors(const AssessedSlide& slide,
                                                   const std::vector<CoreCircle>& circles,
                                                   const std::vector<bool>& judged,
                                                   StainPair pair) {
  const WorkingImage& working = *slide.working;
  if (working.rgb.size() != 3 * static_cast<size_t>(working.width) * working.height)
    return std::nullopt;
  // Only the density table and the ink test are used from this separation; its inverse plays no
  // part in the estimate.
  const StainSeparation separation = stain_separation(standard_vectors(pair));
  // The densities of the judged cores' tissue, each pixel once.
  std::vector<Vector3> densities;
  std::vector<uint8_t> seen(static_cast<size_t>(working.width) * working.height, 0);
  for (size_t k = 0; k < circles.size(); ++k) {
    if (k >= judged.size() || !judged[k]) continue;
    const CoreCircle& circle = circles[k];
    for_each_in_ring(
        working.width, working.height, circle.x, circle.y, 0.0f, circle.radius,
        [&](std::optional<size_t> pixel) {
          if (!pixel || seen[*pixel] || slide.stain->value[*pixel] <= slide.tissue_threshold)
            return;
          // Circles may overlap; without this mark their shared pixels would weigh double in the
          // covariance and the percentiles.
          seen[*pixel] = 1;
          const uint8_t* rgb = working.rgb.data() + 3 * *pixel;
          if (ink_coloured(rgb, separation)) return;
          const Vector3 od{separation.density_of_value[rgb[0]], separation.density_of_value[rgb[1]],
                           separation.density_of_value[rgb[2]]};
          // Nearly clear pixels are dropped because their direction, which is what the angles
          // below measure, is mostly noise.
          if (length_of(od) > 0.15) densities.push_back(od);
        });
  }
  if (densities.size() < 500) return std::nullopt;
  // The plane of the two main axes of the densities.
  Vector3 mean{0, 0, 0};
  for (const Vector3& od : densities)
    for (size_t c = 0; c < 3; ++c) mean[c] += od[c];
  for (double& m : mean) m /= static_cast<double>(densities.size());
  // Left as a sum, not divided by the count: scaling a matrix does not turn its eigenvectors, and
  // the eigenvalues are used only for their order.
  std::array<std::array<double, 3>, 3> covariance{};
  for (const Vector3& od : densities)
    for (size_t r = 0; r < 3; ++r)
      for (size_t c = 0; c < 3; ++c) covariance[r][c] += (od[r] - mean[r]) * (od[c] - mean[c]);
  const Eigen eigen = symmetric_eigen(covariance);
  // An eigenvector's sign is arbitrary, so without the flips below the angles could be measured
  // from the opposite direction.
  Vector3 first_axis = eigen.vectors[0], second_axis = eigen.vectors[1];
  // Both axes point into positive densities.
  if (first_axis[0] + first_axis[1] + first_axis[2] < 0)
    for (double& v : first_axis) v = -v;
  if (second_axis[0] + second_axis[1] + second_axis[2] < 0)
    for (double& v : second_axis) v = -v;
  std::vector<double> angles;
  angles.reserve(densities.size());
  // The densities are projected without subtracting the mean. A pixel of one pure stain lies on a
  // ray from the origin, so its angle tells the stain whatever its strength, and mixtures fall
  // between the two extremes.
  for (const Vector3& od : densities) {
    const double along = od[0] * first_axis[0] + od[1] * first_axis[1] + od[2] * first_axis[2];
    const double across = od[0] * second_axis[0] + od[1] * second_axis[1] + od[2] * second_axis[2];
    angles.push_back(std::atan2(across, along));
  }
  std::sort(angles.begin(), angles.end());
  // The 1st and 99th percentiles stand for the pure stains, so that a few stray pixels do not set
  // them. With the minimum of 500 densities these are indices 5 and 495.
  const double low = angles[angles.size() / 100], high = angles[angles.size() * 99 / 100];
  std::array<std::array<float, 3>, 2> ends{};
  // Turns each extreme angle back into a channel vector in the plane. Small negative parts are
  // raised to zero, since stain_vectors refuses negative input.
  for (size_t e = 0; e < 2; ++e) {
    const double angle = e == 0 ? low : high;
    for (size_t c = 0; c < 3; ++c)
      ends[e][c] = static_cast<float>(
          std::max(0.0, std::cos(angle) * first_axis[c] + std::sin(angle) * second_axis[c]));
  }
  // Haematoxylin absorbs red more than DAB or eosin does.
  if (ends[1][0] / std::max(1e-9f, ends[1][0] + ends[1][1] + ends[1][2]) >
      ends[0][0] / std::max(1e-9f, ends[0][0] + ends[0][1] + ends[0][2]))
    std::swap(ends[0], ends[1]);
  // Fails when the two extremes nearly coincide, as on tissue that shows a single stain.
  const std::optional<StainVectors> estimated = stain_vectors(ends[0], ends[1]);
  if (!estimated) return std::nullopt;
  const StainVectors standard = standard_vectors(pair);
  // The ends are already ordered, so the first is held against haematoxylin and the second against
  // its partner. If either strays more than 25 degrees the whole estimate is dropped, not just
  // that vector.
  for (size_t s = 0; s < 2; ++s) {
    const Vector3 found{estimated->rows[s][0], estimated->rows[s][1], estimated->rows[s][2]};
    if (degrees_between(found, standard.rows[s]) > 25) return std::nullopt;
  }
  return estimated;
}

CoreTissue core_tissue(const AssessedSlide& slide, const std::vector<CoreCircle>& circles) {
  const WorkingImage& working = *slide.working;
  const StainImage& stain = *slide.stain;
  CoreTissue tissue{working.width, working.height, {}};
  tissue.pixels.reserve(circles.size());
  for (const CoreCircle& circle : circles) {
    // An entry is added for each circle, even one without tissue, so positions in the result match
    // those in `circles`. Overlapping circles each keep their shared pixels, unlike in
    // estimate_stain_vectors.
    std::vector<size_t>& pixels = tissue.pixels.emplace_back();
    for_each_in_ring(working.width, working.height, circle.x, circle.y, 0.0f, circle.radius,
                     [&](std::optional<size_t> pixel) {
                       if (pixel && stain.value[*pixel] > slide.tissue_threshold)
                         pixels.push_back(*pixel);
                     });
  }
  return tissue;
}

std::vector<ChannelMeasure> measure_channel(const CoreTissue& tissue, const ChannelPlane& plane) {
  std::vector<ChannelMeasure> measures;
  measures.reserve(tissue.pixels.size());
  // The stored pixel indices hold only for a plane of the same width and height. A plane that does
  // not fit is never read, and each core then gets NaN.
  const bool fits = plane.width == tissue.width && plane.height == tissue.height &&
                    plane.values.size() == static_cast<size_t>(plane.width) * plane.height;
  std::vector<float> values;
  for (const std::vector<size_t>& pixels : tissue.pixels) {
    values.clear();
    if (fits) {
      for (const size_t pixel : pixels)
        if (const float v = plane.values[pixel]; std::isfinite(v)) values.push_back(v);
    }
    // NaN marks a core without any finite value and keeps it apart from a true measure of 0.
    ChannelMeasure measure{std::nan(""), std::nan("")};
    if (!values.empty()) {
      double sum = 0;
      for (const float v : values) sum += v;
      measure.mean = sum / static_cast<double>(values.size());
      // The least value with 95 % of them at or below it, as the histogram's
      // percentile of the working image's channels is taken.
      const double wanted = std::ceil(0.95 * static_cast<double>(values.size()));
      // Ranks count from one and indices from zero. Ten values want rank ceil(9.5) = 10, so index
      // 9; a single value wants rank 1, so index 0.
      const size_t at = static_cast<size_t>(std::max(wanted, 1.0)) - 1;
      std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(at), values.end());
      measure.p95 = values[at];
    }
    measures.push_back(measure);
  }
  return measures;
}

std::string qc_text(const CoreQc& qc) {
  if (qc.flags.empty()) return "pass";
  std::string text;
  for (const QcFlag flag : qc.flags) {
    if (!text.empty()) text += ',';
    text += qc_flag_code(flag);
  }
  return text;
}

// Reads what qc_text writes: "pass" gives an empty list, which differs from no result at all. One
// unknown code refuses the whole text. Flags keep the order of the text, and repeats are kept.
std::optional<std::vector<QcFlag>> read_qc_text(std::string_view text) {
  std::vector<QcFlag> flags;
  if (text == "pass") return flags;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view code = text.substr(0, comma);
    const auto found = std::find_if(kQcFlags.begin(), kQcFlags.end(),
                                    [&](QcFlag flag) { return qc_flag_code(flag) == code; });
    if (found == kQcFlags.end()) return std::nullopt;
    flags.push_back(*found);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // Text left empty after a comma means a trailing comma, as in "folded,", which is refused;
    // without this check the loop would end and accept it.
    if (text.empty()) return std::nullopt;
  }
  // Reached without flags only when the text was empty from the start, which is refused and not
  // read as a pass.
  if (flags.empty()) return std::nullopt;
  return flags;
}

}  // namespace tmacut
