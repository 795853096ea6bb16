#include "export/export_cells.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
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

// The first job of a batch that failed (the batch's size when none did) and why.
struct BatchOutcome {
  size_t failed;
  std::string reason;
};

// What each thread keeps from one cell to the next.
struct WorkerState {
  CellImage image;
  CellEncoder encoder;
  std::vector<uint8_t> png;
};

// Writes jobs [first, first + count) and puts them in place in order.
BatchOutcome write_batch(const DecodedImage& decoded, const std::vector<CellJob>& jobs,
                         size_t first, size_t count, uint32_t divisor, uint32_t side,
                         std::vector<WorkerState>& workers, const ExportProgress& progress) {
  std::atomic<size_t> written{0};
  std::vector<TemporaryFile> files(count);
  std::vector<std::string> reasons(count);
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
    if (reason.empty()) {
      int error = files[i].create(job.path, i);
      if (error == 0) error = files[i].write(png.data(), png.size());
      // Closed once written, so a batch never holds hundreds of descriptors.
      if (error == 0) error = files[i].close_file();
      if (error != 0) reason = os_error_text(error);
    }
    if (reason.empty()) {
      ++written;
      // Only the calling thread (worker 0) reports.
      if (progress && worker == 0) progress(first + written.load(), jobs.size());
      return;
    }
    reasons[i] = std::move(reason);
    files[i] = TemporaryFile();
    for (size_t seen = first_failure.load();
         i < seen && !first_failure.compare_exchange_weak(seen, i);) {
    }
  });
  size_t failed = first_failure.load();
  // One flush of the file system makes every written cell durable before any
  // of them appears under its name.
  if (failed > 0) {
    const std::string& path = jobs[first].path;
    const std::string folder_name = path.substr(0, path.rfind('/') + 1);
    const int folder =
        open(folder_name.empty() ? "." : folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = folder < 0 || syncfs(folder) != 0 ? errno : 0;
    if (folder >= 0) close(folder);
    if (error != 0) return {0, os_error_text(error)};
  }
  for (size_t i = 0; i < failed; ++i) {
    if (const int error = files[i].rename_into_place(jobs[first + i].path); error != 0) {
      return {i, os_error_text(error)};
    }
  }
  return {failed, failed < count ? reasons[failed] : std::string()};
}

}  // namespace

void export_cells(const DecodedImage& decoded, const CellTable& cells, const std::string& stem,
                  const Frame& frame, uint32_t core_size_limit, const ExportProgress& progress) {
  const uint32_t side = cell_side(core_size_limit, frame.divisor);
  const uint64_t cell_bytes = 3 * static_cast<uint64_t>(side) * side;
  if (cell_bytes * usable_processor_count() > available_memory_bytes()) {
    failure_stop("a cell image of " + std::to_string(side) + " x " + std::to_string(side) +
                 " pixels does not fit in memory");
  }
  const std::vector<CellJob> jobs = cell_jobs(cells, stem);
  std::vector<WorkerState> workers(usable_processor_count());
  for (size_t first = 0; first < jobs.size(); first += kTemporarySlots) {
    const size_t count = std::min(kTemporarySlots, jobs.size() - first);
    const BatchOutcome outcome =
        write_batch(decoded, jobs, first, count, frame.divisor, side, workers, progress);
    if (outcome.failed < count) {
      failure_stop("cannot write the cell image " +
                   quoted_notation(jobs[first + outcome.failed].path) + ": " + outcome.reason);
    }
  }
}

}  // namespace tmacut
