#pragma once
#include <vector>

#include "common/geometry.hpp"
#include "detection/detect_cores.hpp"

namespace tmacut {

// The median distance from each point to its nearest neighbour: a lattice's
// step, whatever cores it lacks. Measured from at most 500 points spread
// over the list, so that a grid of a million places costs no more than one
// of thousands; 0 for fewer than two points.
double lattice_step(const std::vector<Position>& points);

// The lattice step of the cores a detection found, in working pixels: the
// spacing the stain detection measured, or else the step of the centres.
// Every step of a slide's cores (its lattice walk, a reference's fit and how
// well it fits) is this one.
double lattice_step(const CoreDetection& found);

}  // namespace tmacut
