#include "export/cell_batch_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <utility>

#include "common/failure.hpp"
#include "common/file_descriptor.hpp"
#include "common/parallel_for.hpp"
#include "common/path_text.hpp"

namespace tmacut {

CellBatchWriter::CellBatchWriter(const CellWriter& writer, const std::vector<CellJob>& jobs,
                                 ExportProgress progress)
    : writer_(writer),
      jobs_(jobs),
      progress_(std::move(progress)),
      workers_(usable_processor_count()) {}

std::optional<FailureStop> CellBatchWriter::write_cell(size_t job, CellScratch& scratch,
                                                       TemporaryFile& file) {
  const std::string& path = jobs_[job].name;
  std::string reason;
  try {
    int error = file.create(path);
    if (error == 0) {
      const Expected<void> written =
          writer_.write(jobs_[job].square, path.substr(path.find_last_of('/') + 1), file, scratch);
      if (!written) reason = written.error();
    }
    // Closed once written, so a run never holds hundreds of descriptors.
    if (error == 0 && reason.empty()) error = file.close_file();
    if (error != 0) reason = os_error_text(error);
  } catch (const std::bad_alloc&) {
    // Reported like any failed cell: an exception must not leave a worker thread.
    reason = "out of memory";
  } catch (const FailureStop& stop) {
    // A writer that reads its pixels from elsewhere (a scan) may fail too:
    // that failure is kept as it is, not reported as a write.
    return stop;
  }
  if (reason.empty()) return std::nullopt;
  return FailureStop{FailureKind::input_output,
                     "cannot write the cell image " + quoted_notation(path) + ": " + reason};
}

WrittenBatch CellBatchWriter::write(size_t first, size_t count) {
  WrittenBatch batch;
  batch.first = first;
  batch.count = count;
  batch.files.resize(count);
  std::vector<std::optional<FailureStop>> failures(count);
  std::atomic<size_t> written{0};
  std::atomic<size_t> first_failure{count};
  parallel_for(count, [&](size_t i, size_t worker) {
    if (i > first_failure.load()) return;
    std::optional<FailureStop> failure = write_cell(first + i, workers_[worker], batch.files[i]);
    if (!failure) {
      ++written;
      // Only the calling thread (worker 0) reports.
      if (progress_ && worker == 0) progress_(first + written.load(), jobs_.size());
      return;
    }
    failures[i] = std::move(failure);
    batch.files[i] = TemporaryFile();
    for (size_t seen = first_failure.load();
         i < seen && !first_failure.compare_exchange_weak(seen, i);) {
    }
  });
  // Worker 0 may have written none of the batch's cells (the others took
  // them all): the batch's count is reported once more from here.
  if (progress_ && written.load() > 0) progress_(first + written.load(), jobs_.size());
  const size_t failed = first_failure.load();
  if (failed < count) batch.failure = std::move(failures[failed]);
  // Files after the failure are gone already; none is ever renamed.
  batch.files.resize(failed);
  return batch;
}

namespace {

// Makes a run's files durable with one flush of the file system, then
// renames them over their names in order.
std::optional<CommitFailure> commit_now(WrittenBatch& batch, const std::vector<CellJob>& jobs) {
  if (batch.files.empty()) return std::nullopt;
  const std::string& path = jobs[batch.first].name;
  const std::string folder_name = path.substr(0, path.rfind('/') + 1);
  const FileDescriptor folder(
      open(folder_name.empty() ? "." : folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int error = !folder.is_open() || syncfs(folder.get()) != 0 ? errno : 0;
  if (error != 0) return CommitFailure{batch.first, os_error_text(error)};
  for (size_t i = 0; i < batch.files.size(); ++i) {
    const size_t job = batch.first + i;
    if (const int rename_error = batch.files[i].rename_into_place(jobs[job].name);
        rename_error != 0) {
      return CommitFailure{job, os_error_text(rename_error)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<CommitFailure> OrderedCommitter::wait() {
  if (thread_.joinable()) thread_.join();
  committing_.files.clear();  // removes whatever was not put in place
  return std::exchange(failure_, std::nullopt);
}

std::optional<CommitFailure> OrderedCommitter::commit(WrittenBatch batch) {
  if (std::optional<CommitFailure> earlier = wait()) return earlier;
  committing_ = std::move(batch);
  thread_ = run_beside([this] { failure_ = commit_now(committing_, jobs_); });
  return std::nullopt;
}

}  // namespace tmacut
