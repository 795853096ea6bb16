#pragma once
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "grid/lattice/robust_grid.hpp"

namespace tmacut {

// The robust detection's figures by name, for sweeping them over the
// labelled slides (tools/map_with_figures): each is its member's name, in
// StainParameters or RobustGridParameters.

// Sets the figure an assignment "NAME=VALUE" names, or says why not (a name
// no figure has; a value not a number of the figure's kind).
Expected<void> set_robust_figure(RobustParameters& parameters, std::string_view assignment);

// Every figure as "NAME=VALUE", a line each, in the order they are declared.
std::string robust_figures_text(const RobustParameters& parameters);

}  // namespace tmacut
