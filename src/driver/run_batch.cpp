/*
 * Works through the listed input entries one at a time, in listing order, passing each to
 * process_image. An entry that could not be listed is printed and skipped, while a path without a
 * stem ends the batch.
 */
#include "driver/run_batch.hpp"

#include "common/failure.hpp"
#include "common/path_text.hpp"
#include "driver/console.hpp"
#include "driver/input_listing.hpp"
#include "driver/process_image.hpp"

namespace tmacut {

void run_batch(BatchProgress& progress) {
  const std::vector<InputEntry> listing = list_input_files("input");
  for (size_t k = 0; k < listing.size(); ++k) {
    const InputEntry& entry = listing[k];
    // Lines on standard output go to the same terminal: the status line
    // makes way for them.
    progress.status.clear();
    if (entry.is_listing_error()) {
      print_line(listing_error_line(entry.path, entry.error_code));
      continue;
    }
    // Set before anything that can throw and cleared only after success, so a failure leaves the
    // path of the file being processed.
    progress.current_path = entry.path;
    const std::optional<std::string> stem = file_stem(entry.path);
    if (!stem)
      failure_stop(FailureKind::bad_input, "the path " + quoted_notation(entry.path) +
                                               " has no file name to name outputs by");
    print_line(quoted_notation(entry.path));
    // The second of five files reads "<path> (2 of 5)".
    const std::string file =
        entry.path + " (" + std::to_string(k + 1) + " of " + std::to_string(listing.size()) + ")";
    process_image(entry.path, *stem, progress.status, file);
    progress.current_path.clear();
  }
  progress.status.clear();
}

}  // namespace tmacut
