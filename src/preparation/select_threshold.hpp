#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "preparation/working_image.hpp"

namespace tmacut {

// The valley search over a 256-level histogram: the level t (3 .. 242) found
// with the widest window, or nothing when no level qualifies even with w = 0.
std::optional<uint8_t> find_valley_level(const std::array<uint32_t, 256>& histogram);

// The foreground threshold (50 .. 242) of the image; a pixel v <= t is
// foreground. Reports a failure when no level qualifies or the level is below 50.
uint8_t select_threshold(const WorkingImage& image);

}  // namespace tmacut
