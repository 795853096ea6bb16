// tmacut: cuts every core of the tissue microarray slides in ./input into its
// own image in ./output. No arguments, no configuration.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common/failure.hpp"
#include "common/interrupt_cleanup.hpp"
#include "common/path_text.hpp"
#include "pipeline/run_batch.hpp"

namespace {

constexpr int kFailureStatus = 101;

constexpr const char* kUsage =
    "usage: tmacut\n"
    "\n"
    "Cuts every tissue microarray slide in ./input (*.png, 8-bit RGB) into one square\n"
    "full-resolution PNG per grid cell in ./output (which must exist), named\n"
    "<slide>_<row letter>-<column>.png. Takes no arguments; prints each slide's path\n"
    "as it goes. Exit status: 0 when every slide was cut, 101 after a report on\n"
    "standard error. Maps of what was cut: tmacut-map. More: man tmacut.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version\n";

int report_failure(tmacut::BatchProgress& progress, const std::string& message) {
  progress.status.clear();
  const std::string& path = progress.current_path;
  if (path.empty()) {
    std::fprintf(stderr, "tmacut: the run stopped\n%s\n", message.c_str());
  } else {
    std::fprintf(stderr, "tmacut: the run stopped at %s\n%s\n",
                 tmacut::quoted_notation(path).c_str(), message.c_str());
  }
  return kFailureStatus;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments tmacut runs; with --help or --version it says so; any
  // other argument is refused before anything is read or written, so a typo
  // such as `tmacut -o out` cannot start a run into ./output.
  if (argc > 1) {
    const std::string argument = argv[1];
    if (argc == 2 && argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && argument == "--version") {
      std::puts("tmacut " TMACUT_VERSION);
      return 0;
    }
    std::fprintf(stderr, "tmacut: it takes no arguments, not \"%s\"\n%s", argument.c_str(), kUsage);
    return 2;
  }
  // A closed standard output and a file size limit must end the run as a
  // reported failure (the write fails with EPIPE or EFBIG), not kill it.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // An interrupted run leaves no temporary file behind.
  tmacut::remove_temporary_files_on_interrupt(
      "tmacut: interrupted: the cells written before stay in ./output, and none is left "
      "half-written\n");
  tmacut::BatchProgress progress;
  // Any report ends the run with status 101, the status users' scripts test
  // for: the first file that cannot be processed stops the batch.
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
