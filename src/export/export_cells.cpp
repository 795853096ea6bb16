#include "export/export_cells.hpp"

#include <algorithm>
#include <vector>

#include "common/available_memory.hpp"
#include "common/failure.hpp"
#include "common/interrupt_cleanup.hpp"
#include "common/parallel_for.hpp"
#include "common/path_text.hpp"
#include "export/cell_batch_writer.hpp"
#include "export/cell_file_name.hpp"
#include "slides/compose_cell_image.hpp"

namespace tmacut {

namespace {

std::vector<CellJob> cell_jobs(const std::vector<CellJob>& cells, const std::string& folder,
                               const std::string& stem, const std::string& extension) {
  std::vector<CellJob> jobs;
  for (const CellJob& cell : cells)
    jobs.push_back({folder + cell_file_name(stem, cell.name, extension), cell.square});
  return jobs;
}

// Cells per run. Two runs are in flight at once, one being written while the
// one before it is made durable and put in place, each within half of the
// temporary-file registry.
constexpr size_t kBatchCells = kTemporarySlots / 2;
// Large cells go in smaller runs, so that the last run's flush, which
// nothing overlaps, stays short.
constexpr uint64_t kBatchBytes = uint64_t{8} << 20;

}  // namespace

void export_cells(const DecodedImage& decoded, const std::vector<CellJob>& cells,
                  const std::string& folder, const std::string& stem,
                  const ExportProgress& progress) {
  export_cells(png_cells_of(decoded), cells, folder, stem, progress);
}

void export_cells(const CellWriter& writer, const std::vector<CellJob>& cells,
                  const std::string& folder, const std::string& stem,
                  const ExportProgress& progress) {
  // The largest cell, as the writer makes it, sizes every worker's buffers.
  uint32_t side = 0;
  for (const CellJob& cell : cells) side = std::max(side, writer.side_of(cell.square));
  const uint64_t cell_bytes = uint64_t{writer.bytes_per_pixel()} * side * side;
  if (cell_bytes * usable_processor_count() > available_memory_bytes()) {
    failure_stop(FailureKind::bad_input, "a cell image of " + std::to_string(side) + " x " +
                                             std::to_string(side) +
                                             " pixels does not fit in memory");
  }
  const std::vector<CellJob> jobs = cell_jobs(cells, folder, stem, writer.extension());
  const auto fail = [&](size_t job, const std::string& reason) {
    failure_stop(FailureKind::input_output,
                 "cannot write the cell image " + quoted_notation(jobs[job].name) + ": " + reason);
  };
  CellBatchWriter batches(writer, jobs, progress);
  OrderedCommitter committer(jobs);
  // At least a cell per processor, however large the cells, so that every
  // processor has one to make.
  const size_t batch_cells = static_cast<size_t>(
      std::clamp<uint64_t>(kBatchBytes / std::max<uint64_t>(cell_bytes, 1),
                           std::min<uint64_t>(usable_processor_count(), kBatchCells), kBatchCells));
  for (size_t first = 0; first < jobs.size(); first += batch_cells) {
    WrittenBatch batch = batches.write(first, std::min(batch_cells, jobs.size() - first));
    const std::optional<FailureStop> failure = batch.failure;
    // The cells before a failed one are still put in place, in order.
    if (const std::optional<CommitFailure> earlier = committer.commit(std::move(batch)))
      fail(earlier->job, earlier->reason);
    if (failure) {
      if (const std::optional<CommitFailure> last = committer.wait()) fail(last->job, last->reason);
      // The failure itself, of its own kind: a scan that cannot be read is
      // not a write that failed.
      throw *failure;
    }
  }
  if (const std::optional<CommitFailure> last = committer.wait()) fail(last->job, last->reason);
}

}  // namespace tmacut
