#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detection/stain_image.hpp"
#include "preparation/working_image.hpp"
#include "slides/channel_plane.hpp"

namespace tmacut {

// Each core judged and measured from its own pixels inside its circle, in
// the working image the cores were found in: whether it can be analysed
// (its QC flags) and how much of each stain it holds.

// The stains a bright-field slide is separated into by colour deconvolution.
enum class StainPair { haematoxylin_dab, haematoxylin_eosin };

// Each stain's optical density in red, green and blue (a unit vector), the
// second stain's, and a third that no stain has (their cross product): the
// rows of the matrix whose inverse separates a pixel's densities.
struct StainVectors {
  std::array<std::array<float, 3>, 3> rows{};
};

// The standard vectors (Ruifrok and Johnston, 2001): haematoxylin (0.650,
// 0.704, 0.286), DAB (0.268, 0.570, 0.776), eosin (0.072, 0.990, 0.105),
// each made a unit vector.
StainVectors standard_vectors(StainPair pair);

// Two stains' densities as given (each r,g,b, made unit vectors) with the
// third their cross product; nothing where they are not two independent
// vectors of non-negative densities.
std::optional<StainVectors> stain_vectors(const std::array<float, 3>& first,
                                          const std::array<float, 3>& second);

// The densities of the two stains (and what neither explains) in a pixel:
// the optical density -log10(max(v / 255, 1e-6)) of each channel, times the
// inverse of the vectors' matrix, each below 0 taken as 0.
struct StainSeparation {
  std::array<std::array<float, 3>, 3> inverse{};  // density = od * inverse, od a row
  std::array<float, 256> density_of_value{};      // -log10(max(v / 255, 1e-6))
  std::array<float, 3> operator()(const uint8_t* rgb) const;
};
StainSeparation stain_separation(const StainVectors& vectors);

// Why a core cannot be analysed, as records keep them.
enum class QcFlag : uint8_t {
  little_tissue,  // too little of its circle is tissue
  in_pieces,      // its tissue lies in fragments, the largest a small share
  folded,         // part of it is much darker than the rest, at its own hue
  blurred,        // its stain's detail is faint against the slide's other cores
  marked,         // ink of a colour no stain has (green, blue, black) over it
};
inline constexpr std::array<QcFlag, 5> kQcFlags{QcFlag::little_tissue, QcFlag::in_pieces,
                                                QcFlag::folded, QcFlag::blurred, QcFlag::marked};
std::string_view qc_flag_code(QcFlag flag);  // "little_tissue", ...

// The limits the flags are decided by.
struct QcLimits {
  double least_tissue = 0.25;      // little_tissue below this tissue share
  double least_piece_size = 0.02;  // of the circle: smaller pieces are specks, not fragments
  double largest_fragment = 0.6;   // in_pieces: 2 or more fragments, the largest below this share
  double fold_reference = 0.7;  // the quantile of the tissue's densities a fold is measured against
  double fold_darker = 1.6;     // a fold's pixel: this many times that density
  double fold_excess = 0.1;     // and this much above it
  double fold_share = 0.07;     // folded at or above this share of the tissue
  double focus_ratio = 0.1;     // blurred below this share of the slide's median focus
  size_t least_cores_for_focus = 8;  // the slide's median needs this many cores with tissue
  double ink_share = 0.03;           // marked at or above this share of the circle
};

// A core's figures and flags.
struct CoreQc {
  double tissue = 0;            // share of the circle that is tissue
  uint32_t fragments = 0;       // pieces of tissue larger than a speck
  double largest_fragment = 0;  // the largest piece's share of those pieces' tissue
  double fold = 0;              // share of the tissue much darker than the core's own
  double focus = 0;             // the stain's Laplacian's energy over its variance
  double focus_ratio = 0;       // focus over the slide's median (0: not judged)
  double ink = 0;               // share of the circle of a colour no stain has
  std::vector<QcFlag> flags;    // in kQcFlags order; none: "pass"
};

// One channel's values over a core's tissue, in the scan's own units; NaN
// where the core has no tissue the scan holds a number for.
struct ChannelMeasure {
  double mean = 0;
  double p95 = 0;  // the least value at or below which 95 % of them lie
  friend bool operator==(const ChannelMeasure&, const ChannelMeasure&) = default;
};

// A core's stains over its tissue: for a bright-field slide, the mean
// density of each stain and, with DAB, the shares of the tissue at weak,
// moderate and strong DAB and the H-score they make; for a slide on a dark
// background (fluorescence), each channel's mean and 95th percentile; for a
// multiplexed scan, also every channel of the scan's, at its own depth.
struct StainMeasures {
  bool bright_field = true;
  StainPair pair = StainPair::haematoxylin_dab;
  double first = 0, second = 0;  // mean densities: haematoxylin, and DAB or eosin
  double positive = 0;           // share of the tissue at or above the weak DAB density
  double weak = 0, moderate = 0, strong = 0;
  double h_score = 0;  // 100 x (weak + 2 moderate + 3 strong), 0 to 300
  std::array<double, 3> channel_mean{}, channel_p95{};
  std::vector<ChannelMeasure> scan_channels;  // in the scan's order; empty but for a scan's
};

struct CoreAssessment {
  CoreQc qc;
  StainMeasures stain;
};

// What the measures are taken with: the stains, the DAB densities that part
// weak, moderate and strong (the usual 0.2, 0.4, 0.6), and the QC limits.
struct AssessmentSettings {
  StainPair pair = StainPair::haematoxylin_dab;
  std::optional<StainVectors> vectors;  // else the pair's standard vectors
  // Estimated from the slide's own cores (estimate_stain_vectors), where
  // they give two stains near the pair's standard ones.
  bool vectors_from_slide = false;
  float weak_dab = 0.2f, moderate_dab = 0.4f, strong_dab = 0.6f;
  QcLimits limits;
};

// A core's circle in working-image pixels.
struct CoreCircle {
  float x = 0, y = 0, radius = 0;
};

// Where the cores are measured: the working image's colour rows, the
// slide's stain in it and the stain that counts as tissue, and whether the
// slide is bright field (a light background) or fluorescence (a dark one).
struct AssessedSlide {
  const WorkingImage* working = nullptr;
  const StainImage* stain = nullptr;
  int32_t tissue_threshold = 0;
  bool bright_field = true;
};

// One core judged alone: its figures, its flags but blurred (which needs the
// slide's other cores), its stains.
CoreAssessment assess_core(const AssessedSlide& slide, const CoreCircle& circle,
                           const AssessmentSettings& settings);

// Every core of a slide, in the order given: each alone, then blurred
// against the median focus of those with tissue enough (`judged` marks the
// circles that count there: the cores found, not empty places).
std::vector<CoreAssessment> assess_cores(const AssessedSlide& slide,
                                         const std::vector<CoreCircle>& circles,
                                         const std::vector<bool>& judged,
                                         const AssessmentSettings& settings);

// The two stains' vectors of the slide's own cores (Macenko's method): the
// optical densities of the tissue within the `judged` circles (above 0.15,
// no ink) projected on the plane of their two main axes, the stains the
// directions at the 1st and 99th percentiles of their angle there, the one
// absorbing red more the first. Nothing where the cores give too few
// pixels (under 500) or either stain lies more than 25 degrees from the
// pair's standard vector (a slide with hardly any of one stain gives no
// direction for it).
std::optional<StainVectors> estimate_stain_vectors(const AssessedSlide& slide,
                                                   const std::vector<CoreCircle>& circles,
                                                   const std::vector<bool>& judged, StainPair pair);

// The tissue assess_core measures each circle's core over: the pixels of
// its circle whose stain lies above the slide's threshold (indices in the
// working image, of `width` x `height`), in the order of the circles. Found
// once, for every channel a scan's cores are measured in.
struct CoreTissue {
  uint32_t width = 0, height = 0;
  std::vector<std::vector<size_t>> pixels;
};
CoreTissue core_tissue(const AssessedSlide& slide, const std::vector<CoreCircle>& circles);

// Each core's mean and 95th percentile of `plane` (a channel at the working
// image's size) over its tissue, less the pixels the plane holds no number
// for. NaN for a core without any, and for every core of a plane of another
// size.
std::vector<ChannelMeasure> measure_channel(const CoreTissue& tissue, const ChannelPlane& plane);

// "pass", or the flags' codes joined by ",".
std::string qc_text(const CoreQc& qc);

// The flags of a qc text, or nothing where it is neither "pass" nor codes.
std::optional<std::vector<QcFlag>> read_qc_text(std::string_view text);

}  // namespace tmacut
