#pragma once
#include <string>

#include "common/progress_line.hpp"

namespace tmacut {

// Runs every stage for one input file, from decoding to the written cell
// images, or reports the failure of the stage that could not go on.
// `status` shows the stage; `file` names the file in it ("k of N").
void process_image(const std::string& path, const std::string& stem, ProgressLine& status,
                   const std::string& file);

}  // namespace tmacut
