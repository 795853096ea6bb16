#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/failure.hpp"
#include "common/geometry.hpp"
#include "common/temporary_file.hpp"
#include "export/compose_cell_image.hpp"
#include "export/encode_cell_png.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// One cell to write: its file and the square it is cut from.
struct CellFileJob {
  std::string path;
  CellSquare square;  // in the decoded slide's pixels
};

// Where the cells' pixels come from: `compose` fills a square image with a
// square of the decoded slide's pixels (or the same place of another copy
// of the slide, scaled). It is called on several threads at once. Cells
// carry the pixel density given (0: none).
struct CellSource {
  std::function<void(const CellSquare& square, CellImage& cell)> compose;
  // When set, each cell is this file (another format than PNG, such as an
  // OME-TIFF of every channel), written to `descriptor` (a new, empty file
  // named `name`, without its folder), instead of `compose`'s pixels
  // encoded as PNG; called on several threads at once, like `compose`, each
  // with a buffer of its own to keep from one cell to the next (`scratch`).
  // Returns why the file could not be written, or "".
  std::function<std::string(const CellSquare& square, const std::string& name, int descriptor,
                            std::vector<uint8_t>& scratch)>
      make_file;
  std::string extension = ".png";  // of the cells' file names
  uint32_t bytes_per_pixel = 3;    // of a cell in memory, all channels together
  double factor = 1;               // the source's pixels per pixel of the decoded slide
  // At most the side of the cell `compose` makes of a square of `side`.
  uint32_t side_of(const CellSquare& square) const {
    return std::max<uint32_t>(static_cast<uint32_t>(std::ceil(square.side * factor)), 1);
  }
  uint32_t pixels_per_metre_across = 0, pixels_per_metre_down = 0;
};

// (cells written, cells in all), reported from the calling thread.
using ExportProgress = std::function<void(size_t written, size_t total)>;

// A run of consecutive cells written to exclusive temporary files, not yet in
// place: `files` holds the cells before the first that could not be written
// (all of them when none failed), `failure` says why, with its kind: a cell that
// could not be encoded or written is an input_output failure naming the
// cell's file; a source that could not give the cell's pixels (a scan that
// cannot be read) keeps its own failure. The files after it are gone.
struct WrittenBatch {
  size_t first = 0;
  size_t count = 0;
  std::vector<TemporaryFile> files;
  std::optional<FailureStop> failure;
};

// Writes runs of cells on every usable processor, each thread keeping its
// cell image, encoder and PNG buffer from one cell to the next.
class CellBatchWriter {
 public:
  CellBatchWriter(const CellSource& source, const std::vector<CellFileJob>& jobs,
                  ExportProgress progress);

  // Writes cells [first, first + count). Cells after a failed one are not
  // worth writing and are skipped.
  WrittenBatch write(size_t first, size_t count);

 private:
  struct Worker {
    CellImage image;
    PngEncoder encoder;
    std::vector<uint8_t> png;
  };
  // Why cell `job` could not be written to `file`, or nothing.
  std::optional<FailureStop> write_cell(size_t job, Worker& worker, TemporaryFile& file);

  const CellSource& source_;
  const std::vector<CellFileJob>& jobs_;
  ExportProgress progress_;
  std::vector<Worker> workers_;
};

// A cell that could not be put in place, and why.
struct CommitFailure {
  size_t job = 0;
  std::string reason;
};

// Puts written runs in place strictly in order: each run is made durable by
// one flush of its file system, then its files are renamed over their cells'
// names in row-major order. A run is committed on a thread of its own while
// the caller writes the next; the flush mostly waits for the disk.
class OrderedCommitter {
 public:
  explicit OrderedCommitter(const std::vector<CellFileJob>& jobs) : jobs_(jobs) {}
  OrderedCommitter(const OrderedCommitter&) = delete;
  OrderedCommitter& operator=(const OrderedCommitter&) = delete;
  ~OrderedCommitter() { wait(); }

  // Waits for the run before, then starts committing `batch`. The failure of
  // the run before, if any, is returned and `batch` is dropped.
  std::optional<CommitFailure> commit(WrittenBatch batch);

  // Waits for the last run; its failure, if any. Whatever was not put in
  // place is removed.
  std::optional<CommitFailure> wait();

 private:
  const std::vector<CellFileJob>& jobs_;
  WrittenBatch committing_;
  std::optional<CommitFailure> failure_;
  std::jthread thread_;  // declared last, so joined before the run it commits goes
};

}  // namespace tmacut
