#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "preparation/working_image.hpp"

namespace tmacut {

// How the slide's background is treated before detection.
enum class BackgroundMode {
  automatic,  // white: as it is; dark: inverted; grey or tinted: balanced
  as_is,
  invert,
  balance,
};

// The background of a slide and what was done for detection.
struct Background {
  std::array<uint8_t, 3> level{255, 255, 255};  // the most common value of each channel
  enum class Step { none, invert, balance } step = Step::none;
  uint8_t luma() const { return luma_of(level[0], level[1], level[2]); }
  // Dark, as a fluorescence slide's: cores are brighter than it.
  bool dark() const { return luma() < 128; }
  // "background white (252, 251, 253): as it is", "background grey (209, 211,
  // 214): balanced for detection", "background dark (12, 10, 15): inverted
  // for detection".
  std::string description() const;
};

// Every channel's background at 230 or above counts as white: scanners'
// white is rarely 255, and balancing a few percent changes nothing that is
// dark, while a grey background (around 210) hides the cores from the
// threshold.
inline constexpr uint8_t kWhiteBackground = 230;

// Whether every channel of the background counts as white.
bool is_white(const std::array<uint8_t, 3>& level);

// The background of the reduced colour slide: each channel's most common
// value (a mode holds while the cores cover less than about half the slide),
// and the step `mode` asks for; automatic picks none for white, invert for a
// background of luma below 128, balance for any other.
Background estimate_background(const WorkingImage& working, BackgroundMode mode);

// The grey image detection runs on: the working image's own luma for no
// step; else the luma of its colours inverted, or with each channel scaled so
// the background becomes 255 (limited to 255). The colours are not touched:
// cells are cut from the slide's own pixels.
WorkingImage detection_image(const WorkingImage& working, const Background& background);

}  // namespace tmacut
