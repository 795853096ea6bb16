#pragma once
#include <string>
#include <vector>

#include "records/map_warning.hpp"

namespace tmacut {

// A warning in words, as the map's caption, the page, the record and the
// command line say it ("2 cores found fit no place of the grid and were not
// cut: at (120, 340), (980, 344)").
std::string warning_text(const MapWarning& warning);

// Each warning in words, in order.
std::vector<std::string> warning_texts(const std::vector<MapWarning>& warnings);

// The warnings in words on one line, joined by "; ".
std::string warnings_text(const std::vector<MapWarning>& warnings);

}  // namespace tmacut
