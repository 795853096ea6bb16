#include "slides/scan/scan_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/path_text.hpp"
#include "common/regular_file.hpp"
#include "common/scope_guard.hpp"
#include "common/text_lines.hpp"
#include "slides/scan/cut_from_level.hpp"
#include "slides/scan/ome_tiff_cell.hpp"
#include "slides/scan/read_scan_level.hpp"
#include "slides/scan/scan_channels.hpp"
#include "slides/scan/scan_levels.hpp"

namespace tmacut {

namespace {

// "level 1 of 10 (20000 x 15000 pixels, downsample 2)"
std::string level_text(size_t index, const std::vector<ScanLevel>& levels) {
  char text[160];
  std::snprintf(text, sizeof text, "level %zu of %zu (%u x %u pixels, downsample %g)", index,
                levels.size(), levels[index].width, levels[index].height, levels[index].downsample);
  return text;
}

// The sample type of a level's planes.
SampleFormat layout_format(const OmeCellLayout& layout) {
  switch (layout.format) {
    case VIPS_FORMAT_UCHAR:
      return SampleFormat::uint8;
    case VIPS_FORMAT_CHAR:
      return SampleFormat::int8;
    case VIPS_FORMAT_USHORT:
      return SampleFormat::uint16;
    case VIPS_FORMAT_SHORT:
      return SampleFormat::int16;
    case VIPS_FORMAT_UINT:
      return SampleFormat::uint32;
    case VIPS_FORMAT_INT:
      return SampleFormat::int32;
    case VIPS_FORMAT_FLOAT:
      return SampleFormat::float32;
    case VIPS_FORMAT_DOUBLE:
      return SampleFormat::float64;
    default:
      failure_stop(FailureKind::bad_input,
                   "the scan's samples are complex numbers, which cells do not hold");
  }
}

// Whether the file is named .png but holds JPEG data.
bool jpeg_named_png(const std::string& path) {
  if (is_scan_path(path)) return false;
  unsigned char head[3] = {};
  const Expected<FileDescriptor, OpenFailure> file = open_without_waiting(path);
  return file && read(file->get(), head, sizeof head) == 3 &&
         std::memcmp(head, "\xFF\xD8\xFF", 3) == 0;
}

// Why a PNG cannot hold the image its header declares: deflate makes at most
// about 1032 bytes of one, so a file that small for that many samples ends
// early (libvips would fill the rest with zeros, taking time that grows with
// the declared area: minutes for a file of a few hundred bytes). None for a
// file that may hold its image, or that is no PNG.
std::optional<std::string> png_too_short(const std::string& path) {
  constexpr uint64_t kMostDeflateRatio = 1032;
  unsigned char head[26] = {};
  const Expected<FileDescriptor, OpenFailure> file = open_without_waiting(path);
  if (!file) return std::nullopt;
  struct stat status {};
  if (fstat(file->get(), &status) != 0) return std::nullopt;
  if (read(file->get(), head, sizeof head) != static_cast<ssize_t>(sizeof head))
    return std::nullopt;
  if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return std::nullopt;
  const auto big_endian = [&](int at) {
    return uint64_t{head[at]} << 24 | uint64_t{head[at + 1]} << 16 | uint64_t{head[at + 2]} << 8 |
           uint64_t{head[at + 3]};
  };
  const uint64_t width = big_endian(16), height = big_endian(20);
  const unsigned bit_depth = head[24], colour_type = head[25];
  const unsigned samples = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
  // Each row: its filter byte and its samples' bits, whole bytes.
  const uint64_t row_bytes = (width * samples * bit_depth + 7) / 8 + 1;
  const uint64_t needed = row_bytes * height;
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  if (size > needed / kMostDeflateRatio) return std::nullopt;
  return "holds " + std::to_string(size) + " bytes, far less than its declared " +
         std::to_string(width) + " x " + std::to_string(height) +
         " image needs: it ends early (cut short, perhaps while it was copied?)";
}

class ScanReader final : public SlideReader {
 public:
  ScanReader(std::string path, ScanOptions options) : path_(std::move(path)), options_(options) {}

  DecodedSlide decode(DecodeProgress* progress) override {
    const ScopeGuard stop_progress([&] {
      if (progress != nullptr) progress->stop();
    });
    open();
    const LevelChoice choice = detection_level();
    decoded_ = true;
    const ScanLevel& level = levels_[choice.index];
    VipsImagePointer image = open_level(link_->path(), level, detection_page());
    scale_ = level.downsample;
    std::string description = "read " + level_text(choice.index, levels_);
    if (jpeg_named_png(path_)) description = "JPEG data under a .png name, " + description;
    if (!channels_.empty()) {
      description += ", " + channel_text(channels_, channel_) + " of " +
                     std::to_string(channels_.size()) + " channels (" + channel_list(channels_) +
                     ")";
    }
    if (!disagreement_.empty()) description += "; " + disagreement_;
    if (choice.shrink) {
      VipsImage* shrunk = nullptr;
      if (vips_resize(image.get(), &shrunk, *choice.shrink, nullptr) != 0)
        vips_failure("the scan's level cannot be shrunk");
      image.reset(shrunk);
      scale_ = level.downsample * level.width / vips_image_get_width(image.get());
      description += ", shrunk to " + std::to_string(vips_image_get_width(image.get())) + " x " +
                     std::to_string(vips_image_get_height(image.get())) + " to fit " +
                     std::to_string(options_.max_side) + " pixels";
    }
    SampleRange range;
    const VipsImagePointer rgb = as_rgb8(image.get(), std::nullopt, &range);
    range_ = range;
    if (!range.depth.empty()) description += "; " + range.description();
    DecodedImage decoded =
        read_rgb8(rgb.get(), "level " + std::to_string(choice.index) + " of the scan", progress);
    decoded.pixels_per_metre_across = pixels_per_metre(scale_);
    decoded.pixels_per_metre_down = decoded.pixels_per_metre_across;
    return {std::move(decoded),
            {scale_, std::move(description), !channels_.empty(), channel_names(channels_)}};
  }

  // Read from the coarsest level no coarser than the working image, not the
  // level decoded: a pixel of the working image is the mean of the same
  // square of the scan, and a 20000-pixel level is not read whole for it.
  ChannelPlane reduced_channel(size_t channel, uint32_t divisor, uint32_t width,
                               uint32_t height) override {
    if (!decoded_ || channel >= channels_.size()) return {};
    const double working_downsample = scale_ * divisor;
    size_t chosen = 0;
    for (size_t k = 0; k < levels_.size(); ++k)
      if (levels_[k].downsample <= working_downsample * (1 + 1e-9) &&
          levels_[k].downsample > levels_[chosen].downsample)
        chosen = k;
    const VipsImagePointer image =
        open_level(link_->path(), levels_[chosen], channels_[channel].page);
    return read_channel_plane(image.get(), working_downsample / levels_[chosen].downsample, width,
                              height, "the scan's " + channel_text(channels_, channel));
  }

  bool cuts_elsewhere() const override { return options_.cut_level.has_value() || ome_tiff(); }
  std::string cell_extension() const override { return ome_tiff() ? ".ome.tif" : ".png"; }

  CellCut cell_cut() override {
    open();
    if (ome_tiff()) return ome_tiff_cell_cut();
    const LevelChoice choice = choose_level(levels_, options_.cut_level, options_.max_side);
    const ScanLevel& level = levels_[choice.index];
    const std::shared_ptr<VipsImage> rgb(cut_level_rgb8(level).release(), DropVipsReference{});
    return {keeping(rgb,
                    std::make_shared<const PngCellWriter>(cells_from_level(
                        rgb.get(), scale_ / level.downsample, pixels_per_metre(level.downsample)))),
            "cells cut from " + level_text(choice.index, levels_)};
  }

  CellPixels cut_cell(const CellSquare& square) override {
    open();
    CellPixels cell;
    if (channels_.empty()) {
      // A bright-field scan's cell as its PNG holds it.
      const LevelChoice choice = choose_level(levels_, options_.cut_level, options_.max_side);
      const ScanLevel& level = levels_[choice.index];
      const VipsImagePointer rgb = cut_level_rgb8(level);
      const CellSquare scaled = scaled_square(square, scale_ / level.downsample);
      cell.side = scaled.side;
      cell.samples.resize(3 * static_cast<size_t>(scaled.side) * scaled.side);
      read_level_square(rgb.get(), scaled, 255, cell.samples.data());
      return cell;
    }
    // Every channel at its own depth, from the level OME-TIFF cells are cut from.
    const LevelChoice choice = choose_level(levels_, options_.cut_level.value_or(0), 0);
    const ScanLevel level = levels_[choice.index];
    if (!cell_planes_ || cell_planes_->first != choice.index)
      cell_planes_.emplace(choice.index, plane_layout(level, choice.index));
    const OmeCellLayout& layout = cell_planes_->second;
    const CellSquare scaled = scaled_square(square, scale_ / level.downsample);
    const size_t pixels = static_cast<size_t>(scaled.side) * scaled.side;
    const size_t plane_pixel =
        static_cast<size_t>(layout.bands) * sample_bytes(layout_format(layout));
    cell.side = scaled.side;
    cell.channels = static_cast<uint32_t>(layout.planes * static_cast<size_t>(layout.bands));
    cell.format = layout_format(layout);
    cell.samples.resize(pixels * plane_pixel * layout.planes);
    std::vector<uint8_t> plane(pixels * plane_pixel);
    const std::vector<VipsImagePointer> planes = layout.open_planes();
    for (size_t k = 0; k < layout.planes; ++k) {
      read_level_square(planes[k].get(), scaled, layout.fill, plane.data());
      // A pixel's samples together: plane k's go after the planes before it.
      for (size_t i = 0; i < pixels; ++i)
        std::memcpy(cell.samples.data() + (i * layout.planes + k) * plane_pixel,
                    plane.data() + i * plane_pixel, plane_pixel);
    }
    return cell;
  }

  void set_cell_format(CellFormat format) override { options_.cell_format = format; }

 private:
  void open() {
    if (link_) return;
    // libvips would wait on a named pipe forever.
    if (const Expected<FileDescriptor, OpenFailure> opened = open_without_waiting(path_);
        !opened && opened.error().special != nullptr)
      failure_stop(FailureKind::bad_input, quoted_notation(path_) + " is " +
                                               opened.error().special + ", not a regular file");
    if (const std::optional<std::string> short_by = png_too_short(path_))
      failure_stop(FailureKind::bad_input, quoted_notation(path_) + " " + *short_by);
    start_vips();
    link_ = std::make_unique<PlainNameLink>(path_);
    levels_ = scan_levels(link_->path());
    const FirstPage first = first_page(link_->path());
    microns_ = first.microns_per_pixel;
    const OmeDescription ome = read_ome_description(first.description, first.pages);
    // An OME-TIFF's pyramid is in SubIFDs, or it has one level: its pages
    // are then its channels, not levels.
    const bool pages_are_levels = levels_.size() > 1 && levels_[1].option == "page";
    if (!pages_are_levels) {
      if (!ome.refusal.empty()) failure_stop(FailureKind::bad_input, ome.refusal);
      channels_ = ome.channels;
      disagreement_ = ome.disagreement;
    }
    // OpenSlide's pixel size, else the OME-XML's, else the TIFF tags'.
    if (microns_ == 0) microns_ = ome.microns_per_pixel;
    if (microns_ == 0) microns_ = first.tiff_microns_per_pixel;
    channel_ = choose_channel(channels_, options_.channel);
  }

  bool ome_tiff() const { return options_.cell_format == CellFormat::ome_tiff; }

  // The level detection reads: the one asked for, or within max_side. When
  // the cells come from another level, detection needs only a level its
  // working image (1000 to 2000 pixels a side, whatever the level) is reduced
  // from well: the smallest of at least kLeastDetectionSide pixels that fits,
  // not a 20000-pixel level read whole for it.
  LevelChoice detection_level() const {
    if (options_.level || !cuts_elsewhere())
      return choose_level(levels_, options_.level, options_.max_side);
    for (size_t k = levels_.size(); k-- > 0;) {
      const uint32_t larger = std::max(levels_[k].width, levels_[k].height);
      if (larger >= kLeastDetectionSide && larger <= options_.max_side)
        return LevelChoice{k, std::nullopt};
    }
    return choose_level(levels_, std::nullopt, options_.max_side);
  }

  int detection_page() const { return channels_.empty() ? 0 : channels_[channel_].page; }

  // The level cells are cut from, in 8-bit RGB: scaled as the level
  // detection read was, so that they match.
  VipsImagePointer cut_level_rgb8(const ScanLevel& level) const {
    const VipsImagePointer image = open_level(link_->path(), level, detection_page());
    return as_rgb8(image.get(), range_);
  }

  // The planes of the cut level (level `index` of the scan): a
  // bright-field scan's colours as one plane (8-bit transparency flattened
  // on white), white past its edges; fluorescence: every channel, black past
  // the edges.
  OmeCellLayout plane_layout(const ScanLevel& level, size_t index) const {
    const std::string link = link_->path();
    OmeCellLayout layout;
    std::vector<int> pages;
    const bool bright_field = channels_.empty();
    if (bright_field) {
      pages.push_back(0);
      layout.names.push_back("");
      layout.fill = 255;
    } else {
      for (const ScanChannel& channel : channels_) {
        pages.push_back(channel.page);
        layout.names.push_back(channel.name);
      }
      layout.fill = 0;
    }
    const auto open_plane = [link, level, pages, bright_field](size_t k) {
      VipsImagePointer image = open_level(link, level, pages[k]);
      if (bright_field && vips_image_get_format(image.get()) == VIPS_FORMAT_UCHAR)
        image = as_rgb8(image.get());
      return image;
    };
    layout.planes = pages.size();
    // Every plane alike, or the pages are not one image's channels.
    const VipsImagePointer first = open_plane(0);
    layout.format = vips_image_get_format(first.get());
    layout.bands = vips_image_get_bands(first.get());
    for (size_t k = 1; k < layout.planes; ++k) {
      const VipsImagePointer plane = open_plane(k);
      if (vips_image_get_width(plane.get()) != vips_image_get_width(first.get()) ||
          vips_image_get_height(plane.get()) != vips_image_get_height(first.get()) ||
          vips_image_get_format(plane.get()) != layout.format ||
          vips_image_get_bands(plane.get()) != layout.bands)
        failure_stop(FailureKind::bad_input, "the scan's channels differ in size or depth at " +
                                                 level_text(index, levels_) +
                                                 "; the file may be damaged");
    }
    // Channels on consecutive pages are opened together, in one walk over
    // the file's directories.
    bool consecutive = true;
    for (size_t k = 1; k < pages.size(); ++k)
      consecutive = consecutive && pages[k] == pages[0] + static_cast<int>(k);
    layout.open_planes = [link, level, pages, consecutive, open_plane] {
      if (consecutive && pages.size() > 1)
        return open_level_pages(link, level, pages[0], static_cast<int>(pages.size()));
      std::vector<VipsImagePointer> planes;
      for (size_t k = 0; k < pages.size(); ++k) planes.push_back(open_plane(k));
      return planes;
    };
    layout.microns_per_pixel = microns_ * level.downsample;
    layout.downsample = level.downsample;
    return layout;
  }

  // Every channel of every cell, at the scan's own depth, from the cut level
  // (level 0 unless one is given), region by region; and where from.
  CellCut ome_tiff_cell_cut() {
    const LevelChoice choice = choose_level(levels_, options_.cut_level.value_or(0), 0);
    const ScanLevel level = levels_[choice.index];
    const auto layout = std::make_shared<const OmeCellLayout>(plane_layout(level, choice.index));
    const bool bright_field = channels_.empty();
    const double factor = scale_ / level.downsample;
    const auto writer = std::make_shared<const OmeTiffCellWriter>(
        *layout, factor,
        static_cast<uint32_t>(static_cast<size_t>(layout->bands) *
                              vips_format_sizeof(layout->format) * layout->planes));
    return {keeping(layout, writer), "cells of all " + std::to_string(layout->planes) +
                                         (bright_field ? " colours" : " channels") + " cut from " +
                                         level_text(choice.index, levels_) + " as OME-TIFF"};
  }

  // Pixels per metre of a level `downsample` times coarser than level 0; 0
  // when the scan does not say.
  uint32_t pixels_per_metre(double downsample) const {
    return pixels_per_metre_of(microns_ * downsample);
  }

  std::string path_;
  ScanOptions options_;
  std::unique_ptr<PlainNameLink> link_;
  std::vector<ScanLevel> levels_;
  double microns_ = 0;
  double scale_ = 1;                   // of the level detection read, shrinking included
  bool decoded_ = false;               // scale_ is the decoded level's
  std::optional<SampleRange> range_;   // how its samples were brought to 8 bits
  std::vector<ScanChannel> channels_;  // of a multiplexed scan; empty for one image
  size_t channel_ = 0;                 // the one detection reads
  std::string disagreement_;           // between the OME-XML and the pages, said in the description
  // The planes cut_cell reads, of the level they are read at.
  std::optional<std::pair<size_t, OmeCellLayout>> cell_planes_;
};

}  // namespace

bool is_scan_path(const std::string& path) {
  return ascii_lowercase(std::filesystem::path(path).extension().string()) != ".png";
}

bool is_read_through_libvips(const std::string& path) {
  if (is_scan_path(path)) return true;
  // The signature, then IHDR: length, type, width, height, bit depth, colour type.
  unsigned char head[26] = {};
  const Expected<FileDescriptor, OpenFailure> file = open_without_waiting(path);
  if (!file) return false;
  const ssize_t got = read(file->get(), head, sizeof head);
  // JPEG data under a .png name (as labs often save overviews) is read as
  // the JPEG it is.
  if (got >= 3 && std::memcmp(head, "\xFF\xD8\xFF", 3) == 0) return true;
  if (got != static_cast<ssize_t>(sizeof head)) return false;
  if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  const unsigned bit_depth = head[24], colour_type = head[25];
  return bit_depth != 8 || colour_type != 2;
}

std::unique_ptr<SlideReader> scan_reader(const std::string& path, const ScanOptions& options) {
  return std::make_unique<ScanReader>(path, options);
}

SlideFormat scan_format(const ScanOptions& options) {
  return {"scan", is_read_through_libvips,
          [options](const std::string& path) { return scan_reader(path, options); }};
}

SlideFormats scan_and_png_formats(const ScanOptions& options) {
  return {scan_format(options), png_format()};
}

}  // namespace tmacut
