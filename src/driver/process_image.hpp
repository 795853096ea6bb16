#pragma once
#include <string>

namespace tmacut {

// Runs every stage for one input file, from decoding to the written cell
// images, or reports the failure of the stage that could not go on.
void process_image(const std::string& path, const std::string& stem);

}  // namespace tmacut
