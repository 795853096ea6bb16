#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "slides/scan/vips_handles.hpp"

namespace tmacut {

// One level of a scan's pyramid and the loader option that reads it: "level"
// (through OpenSlide), "page" or "subifd" (TIFF), or none for a scan of one
// image.
struct ScanLevel {
  uint32_t width = 0, height = 0;
  double downsample = 1;  // level-0 pixels per pixel of this level
  std::string option;
  int value = 0;
};

// The levels of the scan at `link` (a plain name, see PlainNameLink), largest
// first: OpenSlide's levels; an OME-TIFF's SubIFDs after its first page; or
// a TIFF's pages while each is smaller than the one before (a label or macro
// image after the pyramid is not a level). Reports a failure when libvips
// cannot read the scan or its levels' sizes disagree.
std::vector<ScanLevel> scan_levels(const std::string& link);

// Reports a failure when a level is not level 0 shrunk by one factor across
// and down: a damaged or lying size, which would put every cell in the wrong
// place.
void check_level_sizes(const std::vector<ScanLevel>& levels);

// The level detection reads, and the factor it is shrunk by first (below 1),
// if any.
struct LevelChoice {
  size_t index = 0;
  std::optional<double> shrink;
};

// `level` when given (a failure when the scan has no such level); otherwise
// the first level whose larger side is at most `max_side`, or, when none
// fits, the smallest shrunk to fit.
LevelChoice choose_level(const std::vector<ScanLevel>& levels, std::optional<uint32_t> level,
                         uint32_t max_side);

// The level as an image, not yet read: of the scan's first page, or of
// `page` (a multiplexed scan's channel, whose pyramid is in its own SubIFDs).
VipsImagePointer open_level(const std::string& link, const ScanLevel& level, int page = 0);

// Pages first .. first + count - 1 at the level, each as an image of its own
// from one opening of the file: its directories are walked once, where
// opening each page alone walks them again from the start (a file of C
// channels costs C x C directory reads a cell that way). The pages must be
// alike in size and depth.
std::vector<VipsImagePointer> open_level_pages(const std::string& link, const ScanLevel& level,
                                               int first, int count);

// No slide scanner gives pixels coarser than this many micrometres: a
// resolution past it is a placeholder (72 dpi, most tools' default, is
// 352.8 um), not the slide's.
inline constexpr double kCoarsestScanMicrons = 50;

// Pixels per metre of a pixel `microns` micrometres across, as a decoded
// slide keeps its density; 0 when unknown (0) or past what it holds.
uint32_t pixels_per_metre_of(double microns);

// What the scan's first page says: its description (an OME-TIFF's OME-XML),
// the number of pages, and level 0's microns per pixel as OpenSlide gives it
// and as the TIFF's resolution tags give it (0 when unknown or a placeholder).
struct FirstPage {
  std::string description;
  int pages = 1;
  double microns_per_pixel = 0;       // OpenSlide's
  double tiff_microns_per_pixel = 0;  // the TIFF's resolution tags'
};
FirstPage first_page(const std::string& link);

// How samples of another depth than 8 bits are brought to 8 bits: low
// becomes 0 and high 255, linearly, beyond them clipped (a 16-bit DAPI scan
// of 0 to 4080 shows its cores, where a cast would clip them all white).
struct SampleRange {
  double low = 0, high = 255;
  std::string depth;         // "16-bit", "32-bit float", ...; empty for 8-bit samples
  bool percentiles = false;  // low and high are kPercentileLow and kPercentileHigh
  uint64_t not_finite = 0;   // samples infinite or not a number, left out of low and high
  // 16-bit colour (bright-field RGB) kept as it is: each sample v / 257,
  // rounded, as a PNG's 16 bits are reduced to 8; low 0 and high 65535.
  bool colour_kept = false;
  // "16-bit samples 0 to 4080 (the 0.1 and 99.9 percentiles) scaled to 8
  // bits", or empty.
  std::string description() const;
};

// Unsigned 16-bit samples of one or two bands (a fluorescence channel) are
// scaled from the image's 0.1 to its 99.9 percentile: a few saturated or dead
// pixels do not darken the rest. 16-bit colour (three or four bands: a
// bright-field slide) keeps its colours, v / 257. Other depths go from their
// least to their greatest.
inline constexpr double kPercentileLow = 0.1, kPercentileHigh = 99.9;

// The image as 8-bit RGB, as tmacut reads slides: transparency flattened on
// white, grey repeated in three bands, bands past the third dropped. Samples
// of another depth are scaled by `range`, or by the image's own range (see
// kPercentileLow) when none is given; `used` receives the range.
VipsImagePointer as_rgb8(VipsImage* image, const std::optional<SampleRange>& range = std::nullopt,
                         SampleRange* used = nullptr);

}  // namespace tmacut
