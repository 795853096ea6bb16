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
#include "slides/cell_writer.hpp"
#include "slides/compose_cell_image.hpp"
#include "slides/decoded_image.hpp"
#include "slides/png/png_encoder.hpp"

namespace tmacut {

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
// scratch (cell image, encoder, file's bytes) from one cell to the next.
// Each job's name is the path its file is written at, its square in the
// decoded slide's pixels.
class CellBatchWriter {
 public:
  CellBatchWriter(const CellWriter& writer, const std::vector<CellJob>& jobs,
                  ExportProgress progress);

  // Writes cells [first, first + count). Cells after a failed one are not
  // worth writing and are skipped.
  WrittenBatch write(size_t first, size_t count);

 private:
  // Why cell `job` could not be written to `file`, or nothing.
  std::optional<FailureStop> write_cell(size_t job, CellScratch& scratch, TemporaryFile& file);

  const CellWriter& writer_;
  const std::vector<CellJob>& jobs_;
  ExportProgress progress_;
  std::vector<CellScratch> workers_;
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
  explicit OrderedCommitter(const std::vector<CellJob>& jobs) : jobs_(jobs) {}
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
  const std::vector<CellJob>& jobs_;
  WrittenBatch committing_;
  std::optional<CommitFailure> failure_;
  std::jthread thread_;  // declared last, so joined before the run it commits goes
};

}  // namespace tmacut
