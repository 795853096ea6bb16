#pragma once
#include <string>

#include "grid/place_name.hpp"

namespace tmacut {

// "<stem>_<cell name>.png" (or another extension, such as ".ome.tif"): the
// one spelling of a cell's file name.
std::string cell_file_name(const std::string& stem, const std::string& name,
                           const std::string& extension = ".png");

}  // namespace tmacut
