/*
 * Finds a slide's background colour, chooses how to treat it, and makes the grey image that
 * detection reads. The estimate comes first; its levels and step then drive both the conversion
 * and the text that reports them. Pixels are mapped through tables, so the arithmetic runs once
 * per channel value and not once per pixel.
 */
#include "preparation/background.hpp"

#include <algorithm>

namespace tmacut {

bool is_white(const std::array<uint8_t, 3>& level) {
  return std::all_of(level.begin(), level.end(),
                     [](uint8_t value) { return value >= kWhiteBackground; });
}

std::string Background::description() const {
  // Appended piece by piece: a chain of + trips a false warning in GCC 12.
  std::string levels = "(";
  for (size_t c = 0; c < 3; ++c) {
    if (c > 0) levels += ", ";
    levels += std::to_string(level[c]);
  }
  levels += ')';
  const bool white = is_white(level);
  // White is tested first and needs all three channels: (235, 235, 229) is not white.
  const std::string kind = white ? "white" : luma() < 128 ? "dark" : "grey";
  switch (step) {
    case Step::invert:
      return "background " + kind + " " + levels + ": inverted for detection";
    case Step::balance:
      return "background " + kind + " " + levels + ": balanced for detection";
    case Step::none:
      break;
  }
  return "background " + kind + " " + levels + ": as it is";
}

Background estimate_background(const WorkingImage& working, BackgroundMode mode) {
  Background background;
  // Without colours the level stays at its default 255, which automatic treats as white.
  if (!working.rgb.empty()) {
    // Channels are counted separately, so the three levels together may be a colour that no pixel
    // has.
    for (int c = 0; c < 3; ++c) {
      uint64_t counts[256] = {};
      for (size_t i = static_cast<size_t>(c); i < working.rgb.size(); i += 3)
        ++counts[working.rgb[i]];
      uint8_t mode_value = 0;
      for (int v = 1; v < 256; ++v) {
        // On a tie the lower value stays, as the comparison is strict.
        if (counts[v] > counts[mode_value]) mode_value = static_cast<uint8_t>(v);
      }
      background.level[static_cast<size_t>(c)] = mode_value;
    }
  }
  const bool white = is_white(background.level);
  switch (mode) {
    case BackgroundMode::as_is:
      background.step = Background::Step::none;
      break;
    case BackgroundMode::invert:
      background.step = Background::Step::invert;
      break;
    case BackgroundMode::balance:
      background.step = Background::Step::balance;
      break;
    case BackgroundMode::automatic:
      background.step = white                     ? Background::Step::none
                        : background.luma() < 128 ? Background::Step::invert
                                                  : Background::Step::balance;
  }
  return background;
}

WorkingImage detection_image(const WorkingImage& working, const Background& background) {
  WorkingImage out;
  out.width = working.width;
  out.height = working.height;
  out.divisor = working.divisor;
  // Without colours there is nothing to convert, so the existing luma is used whatever the step.
  if (background.step == Background::Step::none || working.rgb.empty()) {
    out.luma = working.luma;
    return out;
  }
  // One table per channel: the step, then the luma of the result.
  uint8_t table[3][256];
  for (int c = 0; c < 3; ++c) {
    // At least 1, since balance divides by it.
    const uint32_t level = std::max<uint32_t>(background.level[static_cast<size_t>(c)], 1);
    for (uint32_t v = 0; v < 256; ++v) {
      // Balance rounds to nearest: at level 210, value 105 becomes 26880 / 210 = 128, 210 becomes
      // 255, and 230 would be 279 but is held at 255.
      table[c][v] =
          background.step == Background::Step::invert
              ? static_cast<uint8_t>(255 - v)
              : static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + level / 2) / level));
    }
  }
  out.luma.resize(working.luma.size());
  // Relies on rgb holding three bytes for each luma pixel, in the same order.
  for (size_t i = 0; i < out.luma.size(); ++i) {
    const uint8_t* px = working.rgb.data() + 3 * i;
    out.luma[i] = luma_of(table[0][px[0]], table[1][px[1]], table[2][px[2]]);
  }
  return out;
}

}  // namespace tmacut
