/*
 * Computes the weights of a one-dimensional Lanczos resize: resample_taps samples lanczos3 around
 * each output position and normalises the result, and to_byte turns a finished sum into a pixel
 * value.
 */
#include "preparation/lanczos_reduce.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tmacut {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float sinc(float x) {
  // The limit at 0, where the division below would be 0 / 0.
  if (x == 0.0f) return 1.0f;
  const float a = x * kPi;
  return sinf(a) / a;
}

}  // namespace

float lanczos3(float x) {
  if (std::fabs(x) < 3.0f) return sinc(x) * sinc(x / 3.0f);
  return 0.0f;
}

uint8_t to_byte(float value) {
  const float limited = std::min(std::max(value, 0.0f), 255.0f);
  return static_cast<uint8_t>(std::round(limited));
}

std::vector<ResampleTaps> resample_taps(uint32_t in_length, uint32_t out_length) {
  const float ratio = static_cast<float>(in_length) / static_cast<float>(out_length);
  // Shrinking stretches the kernel over more input samples; enlarging keeps its natural width.
  const float scale = std::max(1.0f, ratio);
  const float support = 3.0f * scale;
  const int64_t last = static_cast<int64_t>(in_length) - 1;

  std::vector<ResampleTaps> taps(out_length);
  for (uint32_t o = 0; o < out_length; ++o) {
    const float centre = (static_cast<float>(o) + 0.5f) * ratio;
    const int64_t first =
        std::clamp(static_cast<int64_t>(std::floor(centre - support)), int64_t{0}, last);
    // At least one tap is left. From 8 to 4 samples, output 0 has centre 1 and support 6, so -5 ..
    // 7 is cut to inputs 0 .. 6.
    const int64_t end = std::clamp(static_cast<int64_t>(std::ceil(centre + support)), first + 1,
                                   static_cast<int64_t>(in_length));
    ResampleTaps& out = taps[o];
    out.first = static_cast<uint32_t>(first);
    float sum = 0.0f;
    for (int64_t i = first; i < end; ++i) {
      const float weight = lanczos3((static_cast<float>(i) - (centre - 0.5f)) / scale);
      out.weights.push_back(weight);
      sum = sum + weight;
    }
    // The window may be cut at an edge; dividing by the sum keeps a flat area at its value.
    for (float& weight : out.weights) weight = weight / sum;
  }
  return taps;
}

}  // namespace tmacut
