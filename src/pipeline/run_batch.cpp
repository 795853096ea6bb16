#include "pipeline/run_batch.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/console.hpp"
#include "common/failure.hpp"
#include "common/input_listing.hpp"
#include "common/path_text.hpp"
#include "pipeline/process_image.hpp"

namespace tmacut {

void run_batch(BatchProgress& progress) {
  const std::vector<InputEntry> listing = list_input_files("input");
  std::error_code error;
  // Standard output is the per-file lines alone, so a word about the
  // folders goes to standard error.
  if (!std::filesystem::is_directory("input", error))
    std::fputs("tmacut: there is no folder \"input\" here, so there is nothing to cut\n", stderr);
  bool output_checked = false;
  for (size_t k = 0; k < listing.size(); ++k) {
    const InputEntry& entry = listing[k];
    // Lines on standard output go to the same terminal: the status line
    // makes way for them.
    progress.status.clear();
    if (entry.is_listing_error()) {
      print_line(listing_error_line(entry.path, entry.error_code));
      continue;
    }
    progress.current_path = entry.path;
    const std::optional<std::string> stem = file_stem(entry.path);
    if (!stem)
      failure_stop(FailureKind::bad_input, "the path " + quoted_notation(entry.path) +
                                               " has no file name to name outputs by");
    print_line(quoted_notation(entry.path));
    // Before the first slide is decoded, which may take minutes, not after.
    if (!output_checked) {
      output_checked = true;
      if (!std::filesystem::is_directory("output", error)) {
        failure_stop(FailureKind::input_output,
                     "cannot write the cell images: there is no folder \"./output\" (create it "
                     "with mkdir output): " +
                         os_error_text(ENOENT));
      }
    }
    const std::string file =
        entry.path + " (" + std::to_string(k + 1) + " of " + std::to_string(listing.size()) + ")";
    process_image(entry.path, *stem, progress.status, file);
    progress.current_path.clear();
  }
  progress.status.clear();
}

}  // namespace tmacut
