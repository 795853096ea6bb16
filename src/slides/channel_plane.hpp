#pragma once
#include <cstdint>
#include <vector>

namespace tmacut {

// One channel of a multiplexed scan at the size of the image cores are
// measured in: each pixel's value in the scan's own units (not brought to 8
// bits), row by row; NaN where the scan holds no number.
struct ChannelPlane {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> values;
};

}  // namespace tmacut
