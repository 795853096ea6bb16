#pragma once
#include <cstdint>
#include <vector>

#include "grid/grid_line.hpp"

namespace tmacut {

// find_element_for_each_row groups the centres into the lines of one axis:
// of the 91 x 91 windows the trial with the fewest lines, then the smallest
// score, then the earliest wins. Reports the failure "1.1 something wrong!!!"
// when no trial can be selected.
LineGrouping find_element_for_each_row(const std::vector<Point>& centres, uint32_t core_size_limit,
                                       const Frame& frame, float spacing_ratio, Axis axis);

}  // namespace tmacut
