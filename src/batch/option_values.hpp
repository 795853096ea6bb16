#pragma once
#include <optional>
#include <string_view>

#include "map/slide_map.hpp"
#include "preparation/background.hpp"
#include "slides/slide_reader.hpp"

namespace tmacut {

// The values tmacut-map's options and Python's keywords both take, each by
// one table: what a name means, or nothing where it is none of them.
std::optional<DetectionMode> detection_of_name(std::string_view name);    // exact, robust
std::optional<BackgroundMode> background_of_name(std::string_view name);  // auto, as-is, ...
std::optional<CellFormat> cell_format_of_name(std::string_view name);     // png, ome-tiff

}  // namespace tmacut
