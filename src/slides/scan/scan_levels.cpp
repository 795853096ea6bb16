/*
 * Finds the sizes a scan is stored at, opens one of them and brings its samples to 8-bit RGB.
 * scan_levels builds ScanLevel records, each carrying the loader option that open_level and
 * open_level_pages later hand back to libvips, and choose_level picks among them. as_rgb8 chains
 * libvips operations onto an opened image; it reads pixels itself only when it has to measure a
 * range, and otherwise leaves them to whoever reads the result. The code counts on vips_failure
 * and failure_stop not returning: what follows them uses the pointer or value just checked.
 */
#include "slides/scan/scan_levels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "common/failure.hpp"

namespace tmacut {

namespace {

const char* const kCannotRead = "the scan cannot be read";

// The returned handle owns the image. A null `option` passes no option at all, which matters
// because a libvips loader rejects an option it does not know, such as "page" for a format of
// single images.
VipsImagePointer load(const std::string& link, const char* option, int value) {
  VipsImage* image = option == nullptr
                         ? vips_image_new_from_file(link.c_str(), nullptr)
                         : vips_image_new_from_file(link.c_str(), option, value, nullptr);
  if (image == nullptr) vips_failure(kCannotRead);
  return VipsImagePointer(image);
}

// A property libvips gives as text (OpenSlide's), if present.
std::optional<std::string> text_property(VipsImage* image, const std::string& name) {
  // Asking for the type first keeps an absent property from leaving a message in libvips's error
  // buffer.
  if (vips_image_get_typeof(image, name.c_str()) == 0) return std::nullopt;
  char* text = nullptr;
  if (vips_image_get_as_string(image, name.c_str(), &text) != 0) {
    // The buffer collects messages until it is cleared, so this one would otherwise join the text
    // of a later, unrelated failure.
    vips_error_clear();
    return std::nullopt;
  }
  // libvips hands over a newly allocated string here, so it is copied and then freed with g_free.
  std::string value = text;
  g_free(text);
  return value;
}

double number_property(VipsImage* image, const std::string& name) {
  const std::optional<std::string> text = text_property(image, name);
  char* end = nullptr;
  const double value = text ? std::strtod(text->c_str(), &end) : 0;
  // Written as !(value > 0) so that NaN is refused too. The upper limit keeps a width or height
  // within uint32_t in the casts of scan_levels.
  if (!text || end == text->c_str() || !(value > 0) || value > 1e9)
    failure_stop(FailureKind::bad_input,
                 std::string(kCannotRead) + ": its " + name + " is not a size");
  return value;
}

ScanLevel level_of(VipsImage* image, const char* option, int value) {
  return ScanLevel{static_cast<uint32_t>(vips_image_get_width(image)),
                   static_cast<uint32_t>(vips_image_get_height(image)), 1,
                   option == nullptr ? "" : option, value};
}

}  // namespace

std::vector<ScanLevel> scan_levels(const std::string& link) {
  const VipsImagePointer first = load(link, nullptr, 0);
  std::vector<ScanLevel> levels;
  // OpenSlide's properties come first because they describe the whole pyramid, with its own
  // downsample for each level, so no further level has to be opened.
  if (text_property(first.get(), "openslide.level-count")) {
    const double count = number_property(first.get(), "openslide.level-count");
    for (int level = 0; level < static_cast<int>(count); ++level) {
      const std::string prefix = "openslide.level[" + std::to_string(level) + "].";
      ScanLevel found{static_cast<uint32_t>(number_property(first.get(), prefix + "width")),
                      static_cast<uint32_t>(number_property(first.get(), prefix + "height")),
                      number_property(first.get(), prefix + "downsample"), "level", level};
      levels.push_back(found);
    }
    return levels;
  }
  int subifds = 0;
  // Files without SubIFDs may lack this property. That is an ordinary case, so the error is
  // cleared and the count taken as 0.
  if (vips_image_get_int(first.get(), "n-subifds", &subifds) != 0) {
    vips_error_clear();
    subifds = 0;
  }
  if (subifds > 0) {
    // An OME-TIFF keeps its pyramid in SubIFDs of the first page.
    levels.push_back(level_of(first.get(), "page", 0));
    // SubIFDs are numbered from 0 and do not include the page itself, so level k of the result is
    // SubIFD k - 1. The temporary handle from load lives until the end of the statement, long
    // enough for level_of to read its sizes.
    for (int index = 0; index < subifds; ++index)
      levels.push_back(level_of(load(link, "subifd", index).get(), "subifd", index));
  } else {
    const int pages = vips_image_get_n_pages(first.get());
    // A file of one image gets no option, so open_level later opens it exactly as it was opened
    // here.
    levels.push_back(level_of(first.get(), pages > 1 ? "page" : nullptr, 0));
    for (int page = 1; page < pages; ++page) {
      const ScanLevel next = level_of(load(link, "page", page).get(), "page", page);
      // Not a pyramid level: a label or macro image.
      if (next.width >= levels.back().width || next.height >= levels.back().height) break;
      levels.push_back(next);
    }
  }
  // The widths are final here. The downsample is measured from level 0, not from the level before:
  // 4000 over 1000 gives 4.
  for (ScanLevel& level : levels)
    level.downsample = static_cast<double>(levels.front().width) / level.width;
  check_level_sizes(levels);
  return levels;
}

void check_level_sizes(const std::vector<ScanLevel>& levels) {
  // Each level is level 0 shrunk by one factor across and down, each side
  // rounded to a whole pixel (halving again and again may move it by one).
  const ScanLevel& top = levels.front();
  for (size_t k = 1; k < levels.size(); ++k) {
    const ScanLevel& level = levels[k];
    const double across = static_cast<double>(top.width) / level.width;
    const double down = static_cast<double>(top.height) / level.height;
    // The tolerance allows each side to be about one and a half pixels off, as a share of that
    // side. For level 0 of 1000 x 800, a level of 250 x 200 allows 0.006 + 0.0075 = 0.0135. A
    // level of 250 x 201 is off by 0.005 and passes; 250 x 210 is off by 0.05 and fails. Small
    // levels get more room because a pixel weighs more there.
    const double tolerance = 1.5 / level.width + 1.5 / level.height;
    if (std::fabs(across / down - 1) > tolerance) {
      failure_stop(FailureKind::bad_input,
                   "the scan's levels disagree: level 0 is " + std::to_string(top.width) + " x " +
                       std::to_string(top.height) + " but level " + std::to_string(k) + " (" +
                       std::to_string(level.width) + " x " + std::to_string(level.height) +
                       ") is not level 0 shrunk by one factor; the file may be damaged");
    }
  }
}

LevelChoice choose_level(const std::vector<ScanLevel>& levels, std::optional<uint32_t> level,
                         uint32_t max_side) {
  // A level asked for by number is taken at its full size, whatever `max_side` says.
  if (level) {
    if (*level >= levels.size()) {
      failure_stop(FailureKind::bad_input, "the scan has no level " + std::to_string(*level) +
                                               " (levels 0 to " +
                                               std::to_string(levels.size() - 1) + ")");
    }
    return LevelChoice{*level, std::nullopt};
  }
  // The levels run from largest to smallest, so the first that fits keeps the most detail. With
  // sides of 40000, 10000 and 2500, a limit of 8000 chooses level 2 unshrunk; a limit of 2000 fits
  // none, so level 2 is shrunk by 2000 / 2500 = 0.8.
  for (size_t k = 0; k < levels.size(); ++k) {
    if (std::max(levels[k].width, levels[k].height) <= max_side)
      return LevelChoice{k, std::nullopt};
  }
  const ScanLevel& smallest = levels.back();
  return LevelChoice{levels.size() - 1,
                     static_cast<double>(max_side) / std::max(smallest.width, smallest.height)};
}

VipsImagePointer open_level(const std::string& link, const ScanLevel& level, int page) {
  // Page 0 is where the levels were found, so the level's own option is enough. For another page
  // the page number is passed instead, and a SubIFD level adds its index, which then counts within
  // that page's own SubIFDs.
  if (page == 0)
    return load(link, level.option.empty() ? nullptr : level.option.c_str(), level.value);
  VipsImage* image =
      level.option == "subifd"
          ? vips_image_new_from_file(link.c_str(), "page", page, "subifd", level.value, nullptr)
          : vips_image_new_from_file(link.c_str(), "page", page, nullptr);
  if (image == nullptr) vips_failure(kCannotRead);
  return VipsImagePointer(image);
}

std::vector<VipsImagePointer> open_level_pages(const std::string& link, const ScanLevel& level,
                                               int first, int count) {
  // libvips stacks the pages one above the other; each is cut out again.
  VipsImage* stacked =
      level.option == "subifd"
          ? vips_image_new_from_file(link.c_str(), "page", first, "n", count, "subifd", level.value,
                                     nullptr)
          : vips_image_new_from_file(link.c_str(), "page", first, "n", count, nullptr);
  if (stacked == nullptr) vips_failure(kCannotRead);
  const VipsImagePointer all(stacked);
  const int width = vips_image_get_width(stacked);
  // The stack is `count` pages of equal height, which is why the pages must be alike and `count`
  // at least 1. Three pages of 500 rows make 1500, and page 2 starts at row 1000.
  const int height = vips_image_get_height(stacked) / count;
  std::vector<VipsImagePointer> pages;
  for (int k = 0; k < count; ++k) {
    VipsImage* page = nullptr;
    if (vips_extract_area(stacked, &page, 0, k * height, width, height, nullptr) != 0)
      vips_failure(kCannotRead);
    // Each cut-out image holds its own reference to the stack inside libvips, so the pages stay
    // usable after `all` is dropped on return.
    pages.emplace_back(page);
  }
  return pages;
}

uint32_t pixels_per_metre_of(double microns) {
  const double per_metre = microns > 0 ? 1e6 / microns : 0;
  // The range is checked before rounding so that the result fits in uint32_t. Pixels of 0.5
  // micrometres give 2000000 per metre.
  return per_metre >= 1 && per_metre < 4e9 ? static_cast<uint32_t>(std::lround(per_metre)) : 0;
}

FirstPage first_page(const std::string& link) {
  const VipsImagePointer first = load(link, nullptr, 0);
  FirstPage page;
  page.pages = vips_image_get_n_pages(first.get());
  // The text belongs to the image, so it is copied into the page before `first` is released.
  const char* text = nullptr;
  if (vips_image_get_typeof(first.get(), "image-description") != 0 &&
      vips_image_get_string(first.get(), "image-description", &text) == 0 && text != nullptr)
    page.description = text;
  // A description that is there but not text makes the read fail. That leaves the description
  // empty and is no failure of the scan.
  vips_error_clear();
  const std::optional<std::string> mpp = text_property(first.get(), "openslide.mpp-x");
  const double microns = mpp ? std::strtod(mpp->c_str(), nullptr) : 0;
  if (microns > 0 && microns < 1e6) page.microns_per_pixel = microns;
  // A TIFF's own resolution tags (libvips gives pixels per millimetre, 1
  // when the file says nothing). No slide scanner gives pixels coarser than
  // kCoarsestScanMicrons: such a resolution is a placeholder (72 dpi is
  // 352.8 um), not the scan's.
  const double xres = vips_image_get_xres(first.get());
  // A resolution of 4000 pixels per millimetre gives 0.25 micrometres. The default of 1 gives
  // 1000, which is past the limit, so the field stays 0.
  if (xres > 0 && 1000.0 / xres < kCoarsestScanMicrons) page.tiff_microns_per_pixel = 1000.0 / xres;
  return page;
}

std::string SampleRange::description() const {
  // as_rgb8 leaves the depth empty for 8-bit images, where nothing was scaled and there is nothing
  // to report.
  if (depth.empty()) return "";
  char text[128];
  if (colour_kept)
    std::snprintf(text, sizeof text, "%s colours brought to 8 bits (each sample / 257)",
                  depth.c_str());
  else
    std::snprintf(text, sizeof text, "%s samples %.6g to %.6g%s scaled to 8 bits", depth.c_str(),
                  low, high, percentiles ? " (the 0.1 and 99.9 percentiles)" : "");
  std::string said = text;
  if (not_finite > 0)
    said += " (" + std::to_string(not_finite) + (not_finite == 1 ? " sample" : " samples") +
            " infinite or not a number, left out)";
  return said;
}

namespace {

std::string depth_name(VipsBandFormat format) {
  switch (format) {
    case VIPS_FORMAT_CHAR:
      return "signed 8-bit";
    case VIPS_FORMAT_USHORT:
      return "16-bit";
    case VIPS_FORMAT_SHORT:
      return "signed 16-bit";
    case VIPS_FORMAT_UINT:
      return "32-bit";
    case VIPS_FORMAT_INT:
      return "signed 32-bit";
    case VIPS_FORMAT_FLOAT:
      return "32-bit float";
    case VIPS_FORMAT_DOUBLE:
      return "64-bit float";
    // Also reached by unsigned 8-bit, so this must not be asked about such an image; as_rgb8 calls
    // it for other formats alone.
    default:
      return "complex";
  }
}

// The kPercentileLow and kPercentileHigh percentiles of every sample of a
// 16-bit image, all bands together, from one histogram (one reading).
std::pair<double, double> percentile_range(VipsImage* image) {
  VipsImage* made = nullptr;
  if (vips_hist_find(image, &made, nullptr) != 0) vips_failure(kCannotRead);
  const VipsImagePointer histogram(made);
  size_t bytes = 0;
  void* data = vips_image_write_to_memory(histogram.get(), &bytes);
  if (data == nullptr) vips_failure(kCannotRead);
  const std::unique_ptr<void, decltype(&g_free)> owner(data, g_free);
  const auto* counts = static_cast<const uint32_t*>(data);
  const size_t bins = static_cast<size_t>(vips_image_get_width(histogram.get()));
  const size_t bands = static_cast<size_t>(vips_image_get_bands(histogram.get()));
  std::vector<uint64_t> total(bins);
  uint64_t samples = 0;
  for (size_t bin = 0; bin < bins; ++bin) {
    // The histogram is one row of bins with the bands side by side: with 2 bands, bin 5 has its
    // counts at 10 and 11. They are added up so that all bands share one range and keep their
    // relative brightness.
    for (size_t band = 0; band < bands; ++band) total[bin] += counts[bin * bands + band];
    samples += total[bin];
  }
  // The least value with more than the share of samples at or below it.
  const auto percentile = [&](double percent) {
    // For 1000000 samples the 0.1 percentile wants 1000, and the answer is the first value whose
    // running count passes 1000. Up to 1000 dead pixels at 0 therefore do not set the low end.
    const double wanted = static_cast<double>(samples) * percent / 100;
    uint64_t seen = 0;
    for (size_t bin = 0; bin < bins; ++bin) {
      seen += total[bin];
      if (static_cast<double>(seen) > wanted) return static_cast<double>(bin);
    }
    return static_cast<double>(bins - 1);
  };
  return {percentile(kPercentileLow), percentile(kPercentileHigh)};
}

// The least and greatest finite sample of a floating-point image, all bands
// together, and how many samples are infinite or not a number (libvips's own
// minimum and maximum would be those). One reading, strip by strip.
template <typename Sample>
void finite_range(VipsImage* image, SampleRange& range) {
  const int width = vips_image_get_width(image), height = vips_image_get_height(image);
  const size_t samples =
      static_cast<size_t>(width) * static_cast<size_t>(vips_image_get_bands(image));
  // The region is the window through which libvips computes pixels on demand. Moving it down in
  // strips of 64 rows keeps a large scan from being held in memory whole; an image of 150 rows is
  // read as 64, 64 and 22.
  VipsRegion* region = vips_region_new(image);
  const std::unique_ptr<VipsRegion, DropVipsReference> owner(region);
  double low = INFINITY, high = -INFINITY;
  uint64_t not_finite = 0;
  constexpr int kStrip = 64;
  for (int top = 0; top < height; top += kStrip) {
    VipsRect strip{0, top, width, std::min(kStrip, height - top)};
    if (vips_region_prepare(region, &strip) != 0) vips_failure(kCannotRead);
    for (int y = strip.top; y < strip.top + strip.height; ++y) {
      // A row holds the bands of each pixel side by side, so one loop over width x bands samples
      // covers them all.
      const auto* row = reinterpret_cast<const Sample*>(VIPS_REGION_ADDR(region, 0, y));
      for (size_t k = 0; k < samples; ++k) {
        const double value = static_cast<double>(row[k]);
        if (!std::isfinite(value)) {
          ++not_finite;
          continue;
        }
        low = std::min(low, value);
        high = std::max(high, value);
      }
    }
  }
  // With no finite sample, low is still infinity and high minus infinity, so the comparison fails.
  // An image of one repeated value has low equal to high and passes.
  if (!(low <= high))
    failure_stop(FailureKind::bad_input,
                 "the scan's samples are all infinite or not numbers: it holds no picture");
  range.low = low, range.high = high, range.not_finite = not_finite;
}

}  // namespace

VipsImagePointer as_rgb8(VipsImage* image, const std::optional<SampleRange>& range,
                         SampleRange* used) {
  // The caller keeps its own reference. `current` needs one of its own because it releases what it
  // holds at each step.
  g_object_ref(image);
  VipsImagePointer current(image);
  // Each step makes `made` from `current`, which it then replaces.
  VipsImage* made = nullptr;
  const auto take = [&](int failed) {
    if (failed != 0) vips_failure(kCannotRead);
    // This drops the handle on the previous step, not the step itself: libvips keeps an
    // operation's input alive as long as its output needs it.
    current.reset(made);
    made = nullptr;
  };
  SampleRange scale;
  const VipsBandFormat format = vips_image_get_format(current.get());
  if (format != VIPS_FORMAT_UCHAR) {
    // Brought to 8 bits first, so that flattening below works on 8-bit
    // samples whatever the depth.
    scale.depth = depth_name(format);
    if (format == VIPS_FORMAT_COMPLEX || format == VIPS_FORMAT_DPCOMPLEX)
      vips_failure("the scan's samples are complex numbers, which tmacut-map does not read");
    // A given range saves measuring and lets several images share one scale. The depth is still
    // this image's own, and the count of samples left out stays 0 because nothing was counted.
    if (range) {
      scale.low = range->low, scale.high = range->high;
      scale.percentiles = range->percentiles;
      scale.colour_kept = range->colour_kept;
    } else if (format == VIPS_FORMAT_USHORT && vips_image_get_bands(current.get()) >= 3) {
      // A bright-field slide's colours are its stains: never stretched.
      scale.low = 0, scale.high = 65535, scale.colour_kept = true;
    } else if (format == VIPS_FORMAT_USHORT) {
      const auto [low, high] = percentile_range(current.get());
      scale.low = low, scale.high = high, scale.percentiles = true;
    } else if (format == VIPS_FORMAT_FLOAT) {
      finite_range<float>(current.get(), scale);
    } else if (format == VIPS_FORMAT_DOUBLE) {
      finite_range<double>(current.get(), scale);
    } else {
      // Integer depths cannot hold infinity or NaN, so libvips's own minimum and maximum will do.
      double low = 0, high = 0;
      if (vips_min(current.get(), &low, nullptr) != 0 ||
          vips_max(current.get(), &high, nullptr) != 0)
        vips_failure(kCannotRead);
      scale.low = low, scale.high = high;
    }
    // When all samples are equal the span would be 0. Taking 1 instead avoids the division by zero
    // and brings that value to 0.
    const double span = scale.high > scale.low ? scale.high - scale.low : 1.0;
    // Kept colours are rounded (the cast below truncates): v / 257 + 0.5.
    const double a = scale.colour_kept ? 1.0 / 257 : 255.0 / span,
                 b = scale.colour_kept ? 0.5 : -scale.low * 255.0 / span;
    take(vips_linear1(current.get(), &made, a, b, nullptr));
    // libvips's cast clips to 0 to 255, so samples beyond a percentile range end at black or white
    // and do not wrap round.
    take(vips_cast(current.get(), &made, VIPS_FORMAT_UCHAR, nullptr));
    // Read as 8-bit from here on: transparency's greatest value is 255.
    take(vips_copy(current.get(), &made, "interpretation",
                   vips_image_get_bands(current.get()) >= 3 ? VIPS_INTERPRETATION_sRGB
                                                            : VIPS_INTERPRETATION_B_W,
                   nullptr));
  }
  // For 8-bit input this hands back the defaults, whose empty depth says that nothing was scaled.
  if (used != nullptr) *used = scale;
  const int bands = vips_image_get_bands(current.get());
  if (bands == 2 || bands == 4) {
    // Transparent background (OpenSlide's) becomes white.
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    const int failed = vips_flatten(current.get(), &made, "background", white, nullptr);
    // Released before `take` looks at the result, because `take` does not come back from a failure
    // and the array would be lost.
    vips_area_unref(VIPS_AREA(white));
    take(failed);
  }
  // Flattening removes the transparency band, so 2 bands arrive here as 1 and 4 as 3. The bands
  // must be counted again, not taken from `bands`.
  if (vips_image_get_bands(current.get()) == 1) {
    VipsImage* three[3] = {current.get(), current.get(), current.get()};
    take(vips_bandjoin(three, &made, 3, nullptr));
  } else if (vips_image_get_bands(current.get()) != 3) {
    take(vips_extract_band(current.get(), &made, 0, "n", 3, nullptr));
  }
  return current;
}

}  // namespace tmacut
