/*
 * Resizes an RGB image one output row at a time, holding a single row of float sums rather than a
 * whole intermediate image. The taps of both directions are worked out once, then each row is
 * summed down the columns, summed across, rounded and emitted. Both input sides must be at least
 * 1, as resample_taps requires.
 */
#pragma once
// Template body of lanczos_reduce_rows; include lanczos_reduce.hpp instead.
#include <cstddef>

namespace tmacut {

template <typename EmitRow, typename RowsReady>
bool lanczos_reduce_rows(RgbView in, Size out, EmitRow&& emit_row, RowsReady&& rows_ready) {
  const uint8_t* rgb = in.pixels;
  const uint32_t in_width = in.width, in_height = in.height;
  const uint32_t out_width = out.width, out_height = out.height;
  if (out_width == 0 || out_height == 0) return true;
  const std::vector<ResampleTaps> vertical = resample_taps(in_height, out_height);
  const std::vector<ResampleTaps> horizontal = resample_taps(in_width, out_width);
  const size_t in_row_values = 3 * static_cast<size_t>(in_width);

  std::vector<float> column_sums(in_row_values);
  // Reused for each row, so emit_row must use or copy the bytes before it returns.
  std::vector<uint8_t> out_row(3 * static_cast<size_t>(out_width));
  for (uint32_t y = 0; y < out_height; ++y) {
    // Vertical pass for one output row: every value sums its taps in order,
    // starting from 0. The loop over values is independent per value.
    std::fill(column_sums.begin(), column_sums.end(), 0.0f);
    const ResampleTaps& taps = vertical[y];
    // Asks for one past the last row read: from 8 to 4 rows, output row 0 has taps 0 .. 6 and
    // waits for 7 rows.
    if (!rows_ready(taps.first + static_cast<uint32_t>(taps.weights.size()))) return false;
    for (size_t k = 0; k < taps.weights.size(); ++k) {
      const float weight = taps.weights[k];
      const uint8_t* in_row = rgb + (static_cast<size_t>(taps.first) + k) * in_row_values;
      for (size_t i = 0; i < in_row_values; ++i) {
        const float product = weight * static_cast<float>(in_row[i]);
        column_sums[i] = column_sums[i] + product;
      }
    }
    // Horizontal pass of that row.
    for (uint32_t x = 0; x < out_width; ++x) {
      const ResampleTaps& across = horizontal[x];
      float sum[3] = {0.0f, 0.0f, 0.0f};
      const float* sums = column_sums.data() + 3 * static_cast<size_t>(across.first);
      for (size_t k = 0; k < across.weights.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
          const float product = across.weights[k] * sums[3 * k + c];
          sum[c] = sum[c] + product;
        }
      }
      // Rounding comes only here, so values below 0 or above 255 from the vertical pass still
      // count in the horizontal sums.
      for (int c = 0; c < 3; ++c) out_row[3 * static_cast<size_t>(x) + c] = to_byte(sum[c]);
    }
    emit_row(y, out_row.data());
  }
  return true;
}

}  // namespace tmacut
