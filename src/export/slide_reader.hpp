#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/compose_cell_image.hpp"
#include "export/export_cells.hpp"
#include "grid/cell_table.hpp"
#include "preparation/decode_progress.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// A slide read by other means than tmacut's PNG decoder, such as one pyramid
// level of a whole-slide scan. Failures are reported as failure_stop does.
class SlideReader {
 public:
  virtual ~SlideReader() = default;

  // The slide's pixels, its rows published to `progress` (when not null) as
  // they become final; the progress is stopped however decoding ends.
  virtual DecodedImage decode(DecodeProgress* progress) = 0;

  // Level-0 pixels of the scan per decoded pixel, once decoded.
  virtual double scale() const = 0;

  // What was read, in a line for the log ("level 1 of 10: 20000 x 15000 ..."),
  // once decoded; empty before.
  virtual std::string description() const = 0;

  // Whether cut_cells cuts the cells, from elsewhere than the decoded pixels
  // (a finer level); otherwise they are cut from the decoded pixels.
  virtual bool cuts_elsewhere() const = 0;

  // Cuts `cells` (squares in the decoded slide's pixels) into `folder`
  // (empty, or ending in "/"), named as tmacut names them.
  virtual void cut_cells(const std::vector<CellToCut>& cells, const std::string& folder,
                         const std::string& stem) = 0;

  // Whether the slide is fluorescence (bright cores on a dark background),
  // once decoded.
  virtual bool fluorescence() const { return false; }

  // The extension of the cells' file names: ".png", or ".ome.tif".
  virtual std::string cell_extension() const { return ".png"; }
};

// The files cells are written as: 8-bit RGB PNG, or OME-TIFF with every
// channel of the scan at its own depth.
enum class CellFormat { png, ome_tiff };

// How whole-slide scans are read.
struct ScanOptions {
  std::optional<uint32_t> level;       // the pyramid level detection reads
  uint32_t max_side = 20000;           // without `level`: the first level this small
  std::optional<uint32_t> cut_level;   // cut the cells from this level instead
  std::optional<std::string> channel;  // a multiplexed scan's channel to detect on: number or name
  CellFormat cell_format = CellFormat::png;
};

// The reader for the slide at `path`, or none to read it as a PNG.
using SlideReaders = std::function<std::unique_ptr<SlideReader>(const std::string& path)>;

}  // namespace tmacut
