#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "slides/cell_square.hpp"
#include "slides/cell_writer.hpp"
#include "slides/channel_plane.hpp"
#include "slides/compose_cell_image.hpp"
#include "slides/decode_progress.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut {

// How a cell's samples are stored: NumPy's names for the same types.
enum class SampleFormat { uint8, int8, uint16, int16, uint32, int32, float32, float64 };

// Bytes of one sample of `format`.
constexpr uint32_t sample_bytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::uint8:
    case SampleFormat::int8:
      return 1;
    case SampleFormat::uint16:
    case SampleFormat::int16:
      return 2;
    case SampleFormat::uint32:
    case SampleFormat::int32:
    case SampleFormat::float32:
      return 4;
    case SampleFormat::float64:
      return 8;
  }
  return 1;
}

// One cell's pixels in memory: side x side pixels of `channels` samples
// each, row by row, a pixel's samples together (8-bit RGB for a bright-field
// slide's cells; every channel at its own depth for a multiplexed scan's).
struct CellPixels {
  uint32_t side = 0;
  uint32_t channels = 3;
  SampleFormat format = SampleFormat::uint8;
  std::vector<uint8_t> samples;
};

// The files cells are written as: 8-bit RGB PNG, or OME-TIFF with every
// channel of the scan at its own depth.
enum class CellFormat { png, ome_tiff };

// What a slide's decoding says of the pixels it gave: fixed once they are
// read, and handed back with them.
struct SlideDescription {
  double scale = 1;  // level-0 pixels of the scan per decoded pixel
  // What was read, in a line for the log ("read level 1 of 10: 20000 x 15000
  // ..."); empty for a PNG, which is read whole.
  std::string text;
  // Bright cores on a dark background: a multiplexed scan's channel, or an
  // array of more than 8-bit RGB.
  bool fluorescence = false;
  // Every channel's name (empty where the scan gives none), in the scan's
  // order, of a multiplexed scan; none for one image.
  std::vector<std::string> scan_channels;
};

// A slide's pixels and what they are.
struct DecodedSlide {
  DecodedImage image;
  SlideDescription description;
};

// How a slide is read and its cells cut, whatever it is: a PNG (png_reader),
// one pyramid level of a whole-slide scan, or an array in memory. Failures
// are reported as failure_stop does.
class SlideReader {
 public:
  virtual ~SlideReader() = default;

  // The slide's pixels and what they are, its rows published to `progress`
  // (when not null) as they become final; the progress is stopped however
  // decoding ends.
  virtual DecodedSlide decode(DecodeProgress* progress) = 0;

  // Whether the cells are cut by cell_cut, from elsewhere than the decoded pixels
  // (a finer level); otherwise they are cut from the decoded pixels.
  virtual bool cuts_elsewhere() const = 0;

  // How the cells are cut when cuts_elsewhere: the writer that makes each
  // cell's file from the reader's own pixels (kept while the writer lives),
  // and where they come from, in words for the log ("cells cut from level 0
  // of 10: ..."), or nothing. The reader writes nothing itself: the caller
  // runs the writer into the folder it picks (export_cells).
  struct CellCut {
    std::shared_ptr<const CellWriter> writer;
    std::string from;
  };
  virtual CellCut cell_cut() = 0;

  // The extension of the cells' file names: ".png", or ".ome.tif".
  virtual std::string cell_extension() const { return ".png"; }

  // The pixels of one cell (a square in the decoded slide's pixels), once
  // decoded: those cell_cut writes into the cell's file, white past a
  // bright-field slide's edges and black past a fluorescence slide's.
  virtual CellPixels cut_cell(const CellSquare& square) = 0;

  // Channel `channel` of the description's scan_channels at the level
  // decoded, reduced as the decoded slide was by `divisor` (each pixel the
  // mean of a divisor x divisor square) and given at `width` x `height`:
  // what the cores' measures read it at. Nothing but for a multiplexed scan.
  virtual ChannelPlane reduced_channel(size_t /*channel*/, uint32_t /*divisor*/, uint32_t /*width*/,
                                       uint32_t /*height*/) {
    return {};
  }

  // The files cell_cut's writer makes from now on.
  virtual void set_cell_format(CellFormat format) = 0;
};

}  // namespace tmacut
