#pragma once
#include <string>
#include <vector>

#include "map/slide_map.hpp"
#include "map/slide_verdict.hpp"

namespace tmacut {

// The map as a self-contained SVG in full-resolution coordinates: the slide,
// every cell's square labelled with its name (detected solid, estimated
// dashed), and a caption with the figures; for a slide that cannot be cut, the
// regions found (core-sized ones marked) and the reason.
std::string slide_map_svg(const SlideMap& map);

// The map's caption: the grid size, detected and estimated counts, divisor,
// threshold, region count, core size limit and spacing ratio; or the reason
// the slide was not cut and what was found. The warnings are a line of it on
// the map; a record keeps them apart.
enum class CaptionWarnings { included, left_out };
std::vector<std::string> map_caption(const SlideMap& map,
                                     CaptionWarnings warnings = CaptionWarnings::included);

// A reason to look at a slide's map, in the words the caption and the page
// show; a code this version does not know is shown as it is.
std::string check_reason_words(std::string_view code);

}  // namespace tmacut
