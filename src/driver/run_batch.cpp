#include "driver/run_batch.hpp"

#include "driver/console.hpp"
#include "common/failure.hpp"
#include "driver/input_listing.hpp"
#include "common/path_text.hpp"
#include "driver/process_image.hpp"

namespace tmacut {

void run_batch(BatchProgress& progress) {
  for (const InputEntry& entry : list_input_files("input")) {
    if (entry.is_listing_error()) {
      print_line(listing_error_line(entry.path, entry.error_code));
      continue;
    }
    progress.current_path = entry.path;
    const std::optional<std::string> stem = file_stem(entry.path);
    if (!stem) failure_stop("the path " + quoted_notation(entry.path) + " has no file name to name outputs by");
    print_line(quoted_notation(entry.path));
    process_image(entry.path, *stem);
    progress.current_path.clear();
  }
}

}  // namespace tmacut
