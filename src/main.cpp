// tmacut: cuts every core of the tissue microarray slides in ./input into its
// own image in ./output. No arguments, no configuration.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common/failure.hpp"
#include "common/path_text.hpp"
#include "common/temporary_file.hpp"
#include "driver/run_batch.hpp"

namespace {

constexpr int kFailureStatus = 101;

int report_failure(tmacut::BatchProgress& progress, const std::string& message) {
  progress.status.clear();
  const std::string& path = progress.current_path;
  if (path.empty()) {
    std::fprintf(stderr, "tmacut: the run stopped\n%s\n", message.c_str());
  } else {
    std::fprintf(stderr, "tmacut: the run stopped at %s\n%s\n", tmacut::quoted_notation(path).c_str(),
                 message.c_str());
  }
  return kFailureStatus;
}

}  // namespace

int main() {
  // A closed standard output and a file size limit must end the run as a
  // reported failure (the write fails with EPIPE or EFBIG), not kill it.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // An interrupted run leaves no temporary file behind.
  tmacut::remove_temporary_files_on_interrupt();
  tmacut::BatchProgress progress;
  try {
    tmacut::run_batch(progress);
  } catch (const tmacut::FailureStop& stop) {
    return report_failure(progress, stop.message);
  } catch (const std::bad_alloc&) {
    return report_failure(progress, "out of memory: the image does not fit in memory");
  } catch (const std::exception& error) {
    // Not expected; still a report and the failure status rather than an abort.
    return report_failure(progress, std::string("internal error: ") + error.what());
  }
  return 0;
}
