#pragma once
#include <vector>

#include "detection/label_regions.hpp"
#include "detection/region.hpp"

namespace tmacut {

// The regions in label order, each with its pixels in ascending order, built
// in one row-major pass.
std::vector<Region> collect_regions(const LabelImage& labels);

}  // namespace tmacut
