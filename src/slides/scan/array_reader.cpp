/*
 * Turns samples held in the caller's memory into a slide that can be decoded and cut into cells,
 * through libvips images laid over those samples. decode(), cell_cut() and cut_cell() first pass
 * through open(), which checks the array, starts libvips and lists the channels; reduced_channel()
 * returns an empty plane until that has happened. An 8-bit slide is lent out as it stands, while
 * one channel of a 16-bit slide is scaled to 8 bits. The range found by that scaling is kept, so
 * that PNG cells cut after decode() are scaled like the image detection read.
 */
#include "slides/scan/array_reader.hpp"

#include <climits>
#include <cmath>
#include <cstring>

#include "common/failure.hpp"
#include "common/scope_guard.hpp"
#include "slides/scan/cut_from_level.hpp"
#include "slides/scan/ome_tiff_cell.hpp"
#include "slides/scan/read_scan_level.hpp"
#include "slides/scan/scan_channels.hpp"
#include "slides/scan/scan_levels.hpp"
#include "slides/scan/vips_handles.hpp"

namespace tmacut {

namespace {

bool bright_field(const SlideArray& array) {
  return array.format == SampleFormat::uint8;
}

class ArrayReader final : public SlideReader {
 public:
  ArrayReader(SlideArray array, std::optional<std::string> channel, CellFormat format)
      : array_(std::move(array)), wanted_(std::move(channel)), format_(format) {}

  DecodedSlide decode(DecodeProgress* progress) override {
    // Needed here as well as in read_rgb8(), which an 8-bit slide never reaches. On the 16-bit
    // path both guards run, so stop() is called twice.
    const ScopeGuard stop_progress([&] {
      if (progress != nullptr) progress->stop();
    });
    open();
    DecodedImage decoded;
    std::string description;
    if (bright_field(array_)) {
      // The caller's rows are the slide's: no copy.
      decoded.width = array_.width;
      decoded.height = array_.height;
      decoded.borrowed = static_cast<const uint8_t*>(array_.samples);
    } else {
      SampleRange range;
      const VipsImagePointer rgb = as_rgb8(channel_image(channel_).get(), std::nullopt, &range);
      // Kept for cell_cut(): cells scaled by a range of their own could differ in brightness from
      // the decoded image.
      range_ = range;
      description = "read " + channel_text(channels_, channel_) + " of " +
                    std::to_string(channels_.size()) + " channels (" + channel_list(channels_) +
                    ")";
      if (!range.depth.empty()) description += "; " + range.description();
      decoded = read_rgb8(rgb.get(), "the array's " + channel_text(channels_, channel_), progress);
    }
    decoded.pixels_per_metre_across = pixels_per_metre();
    decoded.pixels_per_metre_down = decoded.pixels_per_metre_across;
    return {std::move(decoded),
            {1, std::move(description), !bright_field(array_), channel_names(channels_)}};
  }

  ChannelPlane reduced_channel(size_t channel, uint32_t divisor, uint32_t width,
                               uint32_t height) override {
    if (!opened_ || channel >= channels_.size()) return {};
    return read_channel_plane(channel_image(channel).get(), divisor, width, height,
                              "the array's " + channel_text(channels_, channel));
  }

  // The cells come from the caller's array, which stays: the slide is never
  // copied to cut them.
  bool cuts_elsewhere() const override { return true; }
  std::string cell_extension() const override {
    return format_ == CellFormat::ome_tiff ? ".ome.tif" : ".png";
  }
  void set_cell_format(CellFormat format) override { format_ = format; }

  CellCut cell_cut() override {
    open();
    if (format_ == CellFormat::ome_tiff) {
      // The writer holds only a reference to the layout, so the two are handed over together. The
      // layout's open_planes points back at this reader, which must therefore outlive the cut.
      const auto layout = std::make_shared<const OmeCellLayout>(plane_layout());
      return {keeping(layout, std::make_shared<const OmeTiffCellWriter>(
                                  *layout, 1, array_.channels * sample_bytes(array_.format))),
              ""};
    }
    // The PNG writer keeps a bare pointer to this image, so shared ownership of it is handed on
    // with the writer. An 8-bit slide is already RGB and goes in unscaled; without an earlier
    // decode(), range_ is still empty here.
    const std::shared_ptr<VipsImage> rgb(
        (bright_field(array_) ? whole_image() : as_rgb8(channel_image(channel_).get(), range_))
            .release(),
        DropVipsReference{});
    return {keeping(rgb, std::make_shared<const PngCellWriter>(
                             cells_from_level(rgb.get(), 1, pixels_per_metre()))),
            ""};
  }

  CellPixels cut_cell(const CellSquare& square) override {
    open();
    CellPixels cell;
    cell.side = square.side;
    cell.channels = array_.channels;
    cell.format = array_.format;
    // The first factor is widened so that the product is not worked out in 32 bits. A square of
    // side 100 with 4 channels of 2 bytes takes 100 x 100 x 4 x 2 = 80,000 bytes.
    cell.samples.resize(static_cast<size_t>(square.side) * square.side * array_.channels *
                        sample_bytes(array_.format));
    const VipsImagePointer image = whole_image();
    read_level_square(image.get(), square, bright_field(array_) ? 255 : 0, cell.samples.data());
    return cell;
  }

 private:
  size_t bytes() const {
    return static_cast<size_t>(array_.width) * array_.height * array_.channels *
           sample_bytes(array_.format);
  }

  void open() {
    if (opened_) return;
    // Must come before any image is made: whole_image() narrows the sizes to int and relies on the
    // limits checked here.
    if (const Expected<SlideArray> checked = checked_slide_array(array_); !checked)
      failure_stop(FailureKind::bad_input, checked.error());
    start_vips();
    // There may be fewer names than channels: with 4 channels and 2 names, channels 2 and 3 get
    // empty ones. Names beyond the number of channels are ignored.
    for (uint32_t k = 0; k < array_.channels && !bright_field(array_); ++k) {
      channels_.push_back(
          ScanChannel{k < array_.channel_names.size() ? array_.channel_names[k] : "", 0});
    }
    if (!bright_field(array_)) channel_ = choose_channel(channels_, wanted_);
    opened_ = true;
  }

  // The whole array as an image libvips reads in place.
  VipsImagePointer whole_image() const {
    // libvips keeps the pointer and copies nothing, so the samples must stay in place as long as
    // an image made from them is in use.
    VipsImage* image = vips_image_new_from_memory(
        array_.samples, bytes(), static_cast<int>(array_.width), static_cast<int>(array_.height),
        static_cast<int>(array_.channels),
        bright_field(array_) ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT);
    if (image == nullptr) vips_failure("the array cannot be read");
    return VipsImagePointer(image);
  }

  // One channel of a fluorescence slide, read in place.
  VipsImagePointer channel_image(size_t k) const {
    // This handle is dropped on return, but the band image holds its own reference to the whole
    // one.
    const VipsImagePointer whole = whole_image();
    VipsImage* band = nullptr;
    if (vips_extract_band(whole.get(), &band, static_cast<int>(k), nullptr) != 0)
      vips_failure("the array's channel " + std::to_string(k) + " cannot be read");
    return VipsImagePointer(band);
  }

  // What OME-TIFF cells hold: the colours as one plane, white past the
  // edges; or every channel, black past the edges.
  OmeCellLayout plane_layout() const {
    // Needs open() to have run, since the names come from channels_. The downsample keeps its
    // default of 1 because the array has a single level.
    OmeCellLayout layout;
    if (bright_field(array_)) {
      layout.open_planes = [this] {
        std::vector<VipsImagePointer> planes;
        planes.push_back(whole_image());
        return planes;
      };
      layout.planes = 1;
      layout.format = VIPS_FORMAT_UCHAR;
      layout.bands = 3;
      // An empty name makes cell_ome_xml() leave out the channel's Name attribute.
      layout.names = {""};
      layout.fill = 255;
    } else {
      layout.open_planes = [this] {
        std::vector<VipsImagePointer> planes;
        for (size_t k = 0; k < array_.channels; ++k) planes.push_back(channel_image(k));
        return planes;
      };
      layout.planes = array_.channels;
      layout.format = VIPS_FORMAT_USHORT;
      layout.bands = 1;
      for (const ScanChannel& channel : channels_) layout.names.push_back(channel.name);
      layout.fill = 0;
    }
    layout.microns_per_pixel = array_.microns_per_pixel;
    return layout;
  }

  uint32_t pixels_per_metre() const { return pixels_per_metre_of(array_.microns_per_pixel); }

  SlideArray array_;
  std::optional<std::string> wanted_;
  CellFormat format_;
  bool opened_ = false;
  std::vector<ScanChannel> channels_;  // of a fluorescence slide
  size_t channel_ = 0;                 // the one detection reads
  // Empty until decode() has scaled a channel, and never set for an 8-bit slide.
  std::optional<SampleRange> range_;   // how its samples were brought to 8 bits
};

}  // namespace

Expected<SlideArray> checked_slide_array(SlideArray array) {
  // Tested first, so an 8-bit array with no channels gets this message and not the one about
  // missing pixels.
  if (array.format == SampleFormat::uint8 && array.channels != 3)
    return unexpected("an 8-bit slide has 3 channels (red, green, blue), not " +
                      std::to_string(array.channels));
  if (array.format != SampleFormat::uint8 && array.format != SampleFormat::uint16)
    return unexpected("a slide's samples are 8-bit RGB or 16-bit channels");
  if (array.channels == 0 || array.width == 0 || array.height == 0 || array.samples == nullptr)
    return unexpected("the slide holds no pixels");
  if (array.width > INT_MAX || array.height > INT_MAX || array.channels > INT_MAX)
    return unexpected("the slide is larger than tmacut takes");
  return array;
}

// Checks nothing itself: an array that is not taken is reported by the first call that reaches
// open().
std::unique_ptr<SlideReader> array_reader(const SlideArray& array,
                                          const std::optional<std::string>& channel,
                                          CellFormat format) {
  return std::make_unique<ArrayReader>(array, channel, format);
}

// The result owns its pixels, since read_rgb8() copies them out, so `rgba` is no longer needed
// once this returns.
DecodedImage flattened_on_white(const uint8_t* rgba, uint32_t width, uint32_t height) {
  start_vips();
  VipsImage* image = vips_image_new_from_memory(rgba, static_cast<size_t>(width) * height * 4,
                                                static_cast<int>(width), static_cast<int>(height),
                                                4, VIPS_FORMAT_UCHAR);
  if (image == nullptr) vips_failure("the array cannot be read");
  const VipsImagePointer whole(image);
  const VipsImagePointer rgb = as_rgb8(whole.get());
  return read_rgb8(rgb.get(), "the array", nullptr);
}

}  // namespace tmacut
