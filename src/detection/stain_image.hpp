#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "common/huge_pages.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// How far each working-image pixel lies from the slide's background, in
// thousandths: the largest share by which any one channel is darker than the
// background's (on a light background) or brighter (on a dark one, as
// fluorescence shows its cores). Pale haematoxylin darkens red, DAB darkens
// blue: the largest of the three sees both, where luma sees neither well.
// Background pixels scatter around 0, on both sides.
struct StainImage {
  uint32_t width = 0;
  uint32_t height = 0;
  LargeVector<int16_t> value;  // row-major, -1000 to 1000
};

// The stain of the working image's colour rows (its luma where it kept none)
// against `background`, each channel's most common value.
StainImage stain_image(const WorkingImage& working, const std::array<uint8_t, 3>& background);

// The background's spread: the root mean square of the values below the most
// common one, measured from it (the values above it mix background and
// tissue). Returns the most common value and the spread.
struct StainNoise {
  int32_t level = 0;
  float spread = 0.0f;
};
StainNoise stain_noise(const StainImage& image);

}  // namespace tmacut
