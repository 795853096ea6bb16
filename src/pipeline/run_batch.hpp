#pragma once
#include <string>

#include "common/progress_line.hpp"

namespace tmacut {

// What main needs to name the file in a failure report, and the status line
// it clears before reporting.
struct BatchProgress {
  std::string current_path;
  ProgressLine status;
};

// Lists ./input, prints a line per entry and processes the files one after the
// other. Returns when the listing is exhausted; a failure throws FailureStop.
void run_batch(BatchProgress& progress);

}  // namespace tmacut
