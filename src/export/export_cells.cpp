#include "export/export_cells.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <vector>

#include "common/available_memory.hpp"
#include "common/failure.hpp"
#include "common/parallel_for.hpp"
#include "common/path_text.hpp"
#include "common/temporary_file.hpp"
#include "export/cell_image_path.hpp"
#include "export/compose_cell_image.hpp"
#include "export/encode_cell_png.hpp"

namespace tmacut {

namespace {

struct CellJob {
  std::string path;
  Point centre;
};

std::vector<CellJob> cell_jobs(const CellTable& cells, const std::string& stem) {
  std::vector<CellJob> jobs;
  for (size_t r = 0; r < cells.size(); ++r) {
    for (size_t c = 0; c < cells[r].size(); ++c) {
      if (cells[r][c]) {
        jobs.push_back({cell_image_path(stem, static_cast<uint32_t>(r), static_cast<uint32_t>(c)),
                        *cells[r][c]});
      }
    }
  }
  return jobs;
}

// What each thread keeps from one cell to the next.
struct WorkerState {
  CellImage image;
  CellEncoder encoder;
  std::vector<uint8_t> png;
};

// Cells per batch. Two batches are in flight at once, one being written while
// the one before it is made durable and put in place, each in its own half of
// the temporary-file registry.
constexpr size_t kBatchCells = kTemporarySlots / 2;
// Large cells go in smaller batches, so that the last batch's flush, which
// nothing overlaps, stays short.
constexpr uint64_t kBatchBytes = uint64_t{8} << 20;

// One batch's temporary files; `failed` is the first cell that could not be
// written (the batch's size when none failed) and `reason` why.
struct WrittenBatch {
  size_t first = 0;
  std::vector<TemporaryFile> files;
  size_t failed = 0;
  std::string reason;
};

// Writes jobs [first, first + count) to temporary files in registry slots
// from `first_slot` on.
WrittenBatch write_batch(const DecodedImage& decoded, const std::vector<CellJob>& jobs,
                         size_t first, size_t count, size_t first_slot, uint32_t divisor,
                         uint32_t side, std::vector<WorkerState>& workers,
                         const ExportProgress& progress) {
  WrittenBatch batch;
  batch.first = first;
  batch.files.resize(count);
  std::vector<std::string> reasons(count);
  std::atomic<size_t> written{0};
  // Cells after the first failure are not worth writing.
  std::atomic<size_t> first_failure{count};
  parallel_for(count, [&](size_t i, size_t worker) {
    if (i > first_failure.load()) return;
    const CellJob& job = jobs[first + i];
    WorkerState& state = workers[worker];
    std::string reason;
    try {
      compose_cell_image(decoded, cell_square(job.centre, divisor, side), state.image);
      reason = state.encoder.encode(state.image.pixels.data(), side, side, state.png);
    } catch (const std::bad_alloc&) {
      // Reported like any failed cell: an exception must not leave a worker thread.
      reason = "out of memory";
    }
    const std::vector<uint8_t>& png = state.png;
    TemporaryFile& file = batch.files[i];
    if (reason.empty()) {
      int error = file.create(job.path, first_slot + i);
      if (error == 0) error = file.write(png.data(), png.size());
      // Closed once written, so a batch never holds hundreds of descriptors.
      if (error == 0) error = file.close_file();
      if (error != 0) reason = os_error_text(error);
    }
    if (reason.empty()) {
      ++written;
      // Only the calling thread (worker 0) reports.
      if (progress && worker == 0) progress(first + written.load(), jobs.size());
      return;
    }
    reasons[i] = std::move(reason);
    file = TemporaryFile();
    for (size_t seen = first_failure.load();
         i < seen && !first_failure.compare_exchange_weak(seen, i);) {
    }
  });
  batch.failed = first_failure.load();
  if (batch.failed < count) batch.reason = reasons[batch.failed];
  // Files after the failure are gone already; none is ever renamed.
  batch.files.resize(batch.failed);
  return batch;
}

// A cell that could not be put in place, and why.
struct CommitFailure {
  size_t job;
  std::string reason;
};

// Makes a batch's files durable with one flush of the file system, then
// renames them over their names in order.
std::optional<CommitFailure> commit_batch(WrittenBatch& batch, const std::vector<CellJob>& jobs) {
  if (batch.files.empty()) return std::nullopt;
  const std::string& path = jobs[batch.first].path;
  const std::string folder_name = path.substr(0, path.rfind('/') + 1);
  const int folder =
      open(folder_name.empty() ? "." : folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error = folder < 0 || syncfs(folder) != 0 ? errno : 0;
  if (folder >= 0) close(folder);
  if (error != 0) return CommitFailure{batch.first, os_error_text(error)};
  for (size_t i = 0; i < batch.files.size(); ++i) {
    const size_t job = batch.first + i;
    if (const int rename_error = batch.files[i].rename_into_place(jobs[job].path);
        rename_error != 0) {
      return CommitFailure{job, os_error_text(rename_error)};
    }
  }
  return std::nullopt;
}

}  // namespace

void export_cells(const DecodedImage& decoded, const CellTable& cells, const std::string& stem,
                  const Frame& frame, uint32_t core_size_limit, const ExportProgress& progress) {
  const uint32_t side = cell_side(core_size_limit, frame.divisor);
  const uint64_t cell_bytes = 3 * static_cast<uint64_t>(side) * side;
  if (cell_bytes * usable_processor_count() > available_memory_bytes()) {
    failure_stop(FailureKind::bad_input, "a cell image of " + std::to_string(side) + " x " + std::to_string(side) +
                 " pixels does not fit in memory");
  }
  const std::vector<CellJob> jobs = cell_jobs(cells, stem);
  std::vector<WorkerState> workers(usable_processor_count());
  const auto fail = [&](size_t job, const std::string& reason) {
    failure_stop(FailureKind::input_output, "cannot write the cell image " + quoted_notation(jobs[job].path) + ": " + reason);
  };
  // While batch k is written, batch k - 1 is committed on a thread of its
  // own: the flush mostly waits for the disk, and renames only follow
  // earlier renames, so cells still appear strictly in row-major order.
  WrittenBatch committing;
  std::optional<CommitFailure> commit_failure;
  std::jthread committer;  // declared last, so joined before the batch it commits goes
  const auto finish_commit = [&] {
    if (committer.joinable()) committer.join();
    committing.files.clear();  // removes whatever was not put in place
    if (commit_failure) fail(commit_failure->job, commit_failure->reason);
  };
  const size_t batch_cells = static_cast<size_t>(
      std::clamp<uint64_t>(kBatchBytes / std::max<uint64_t>(cell_bytes, 1), 1, kBatchCells));
  for (size_t first = 0, k = 0; first < jobs.size(); first += batch_cells, ++k) {
    const size_t count = std::min(batch_cells, jobs.size() - first);
    WrittenBatch batch = write_batch(decoded, jobs, first, count, (k % 2) * kBatchCells,
                                     frame.divisor, side, workers, progress);
    finish_commit();
    committing = std::move(batch);
    const auto commit = [&] { commit_failure = commit_batch(committing, jobs); };
    committer = try_start_thread(commit);
    if (!committer.joinable()) commit();  // committed before the next batch instead
    if (committing.failed < count) {
      finish_commit();
      fail(committing.first + committing.failed, committing.reason);
    }
  }
  finish_commit();
}

}  // namespace tmacut
