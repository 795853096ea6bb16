#pragma once
#include <cstdint>

#include "preparation/working_image.hpp"

namespace tmacut {

// The tissue share of a full-resolution square by the exact detection's
// threshold: working pixel (x, y) stands for the block from (x divisor,
// y divisor); the pixels whose blocks start in the square are counted, those
// outside the image as background. (Cores found by stain are measured by
// stained_share, find_cores_by_stain.hpp.)
double tissue_share(const WorkingImage& working, uint8_t threshold, int64_t left, int64_t top,
                    uint32_t side);

}  // namespace tmacut
