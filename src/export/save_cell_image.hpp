#pragma once
#include <string>

#include "export/compose_cell_image.hpp"

namespace tmacut {

// Writes the cell image as a PNG at `path`, replacing any file of that name.
// The PNG goes to a hidden temporary file in the same folder first and is
// renamed over `path` only when complete, so `path` never holds a partial
// image. A failure is reported naming the file and the error;
// the temporary file is removed.
void save_cell_image(const std::string& path, const CellImage& image);

}  // namespace tmacut
