/*
 * Reduces an RGB image in two separable passes, rows first and then columns, to give tests an
 * expected result. The weights come from resample_taps and the final rounding from to_byte; only
 * the looping and summing are done here.
 */
#pragma once
#include <cstddef>
#include <vector>

#include "preparation/lanczos_reduce.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut::testing {

// The reduction as first written: the whole vertical pass into a float image,
// then the whole horizontal pass. The row-at-a-time version must match it.
inline std::vector<uint8_t> two_pass_reference(const DecodedImage& in, uint32_t out_w,
                                               uint32_t out_h) {
  const auto vertical = resample_taps(in.height, out_h);
  const auto horizontal = resample_taps(in.width, out_w);
  // Already out_h rows high but still in.width wide. It stays in float so that nothing is rounded
  // or clipped between the passes; to_byte is applied once, at the end.
  std::vector<float> middle(3 * static_cast<size_t>(in.width) * out_h);
  for (uint32_t y = 0; y < out_h; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (size_t k = 0; k < vertical[y].weights.size(); ++k) {
          const size_t row = vertical[y].first + k;
          // Float addition depends on its order, so the taps are added one by one from the first
          // up; another order could change the last bits.
          sum = sum + vertical[y].weights[k] *
                          static_cast<float>(in.pixels[3 * (row * in.width + x) + c]);
        }
        middle[3 * (static_cast<size_t>(y) * in.width + x) + c] = sum;
      }
    }
  }
  std::vector<uint8_t> out(3 * static_cast<size_t>(out_w) * out_h);
  for (uint32_t y = 0; y < out_h; ++y) {
    for (uint32_t x = 0; x < out_w; ++x) {
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (size_t k = 0; k < horizontal[x].weights.size(); ++k) {
          const size_t column = horizontal[x].first + k;
          sum = sum + horizontal[x].weights[k] *
                          middle[3 * (static_cast<size_t>(y) * in.width + column) + c];
        }
        out[3 * (static_cast<size_t>(y) * out_w + x) + c] = to_byte(sum);
      }
    }
  }
  return out;
}

}  // namespace tmacut::testing
