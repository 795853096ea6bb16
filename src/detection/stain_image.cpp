#include "detection/stain_image.hpp"

#include <algorithm>
#include <cmath>

#include "common/failure.hpp"

namespace tmacut {

namespace {

constexpr int32_t kStainScale = 1000;

// Per channel and value: the share (in thousandths) by which it departs from
// the background, darker counting positive on a light background and brighter
// on a dark one.
std::array<std::array<int16_t, 256>, 3> stain_tables(const std::array<uint8_t, 3>& background) {
  const bool dark = luma_of(background[0], background[1], background[2]) < 128;
  std::array<std::array<int16_t, 256>, 3> tables{};
  for (size_t c = 0; c < 3; ++c) {
    const int32_t level = background[c];
    const int32_t range = std::max(dark ? 255 - level : level, 1);
    for (int32_t v = 0; v < 256; ++v) {
      const int32_t departure = dark ? v - level : level - v;
      tables[c][static_cast<size_t>(v)] = static_cast<int16_t>(
          std::clamp(departure * kStainScale / range, -kStainScale, kStainScale));
    }
  }
  return tables;
}

}  // namespace

StainImage stain_image(const WorkingImage& working, const std::array<uint8_t, 3>& background) {
  // A slide narrower than its reduction has no working pixels to look at.
  if (working.width == 0 || working.height == 0) cannot_process(FailureCause::too_thin);
  StainImage stain;
  stain.width = working.width;
  stain.height = working.height;
  const size_t count = static_cast<size_t>(working.width) * working.height;
  stain.value.resize(count);
  const auto tables = stain_tables(background);
  if (working.rgb.size() == 3 * count) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* px = working.rgb.data() + 3 * i;
      stain.value[i] = std::max({tables[0][px[0]], tables[1][px[1]], tables[2][px[2]]});
    }
  } else {
    // Grey only: the background's luma stands for every channel.
    const uint8_t grey = luma_of(background[0], background[1], background[2]);
    const auto grey_table = stain_tables({grey, grey, grey})[0];
    for (size_t i = 0; i < count && i < working.luma.size(); ++i)
      stain.value[i] = grey_table[working.luma[i]];
  }
  return stain;
}

StainNoise stain_noise(const StainImage& image) {
  std::vector<uint64_t> counts(2 * kStainScale + 1, 0);
  for (const int16_t v : image.value) ++counts[static_cast<size_t>(v + kStainScale)];
  size_t mode = 0;
  for (size_t k = 1; k < counts.size(); ++k)
    if (counts[k] > counts[mode]) mode = k;
  double squares = 0;
  uint64_t below = 0;
  for (size_t k = 0; k < mode; ++k) {
    const double d = static_cast<double>(mode - k);
    squares += d * d * static_cast<double>(counts[k]);
    below += counts[k];
  }
  StainNoise noise;
  noise.level = static_cast<int32_t>(mode) - kStainScale;
  noise.spread =
      below == 0 ? 0.0f : static_cast<float>(std::sqrt(squares / static_cast<double>(below)));
  return noise;
}

}  // namespace tmacut
