#pragma once
#include <cstdint>
#include <vector>

#include "common/geometry.hpp"

namespace tmacut {

// Lanczos kernel with a = 3, in single precision.
float lanczos3(float x);

// The taps of one output position of a one-dimensional pass.
struct ResampleTaps {
  uint32_t first = 0;          // first input position
  std::vector<float> weights;  // normalised weights of first, first + 1, ...
};

// Taps for every output position of a pass from `in_length` to `out_length`
// samples (out_length >= 1, in_length >= 1).
std::vector<ResampleTaps> resample_taps(uint32_t in_length, uint32_t out_length);

// Rounds a horizontally filtered value to a byte: limit to 0 .. 255, then
// round half away from zero.
uint8_t to_byte(float value);

// Resamples 8-bit RGB from the input's size to `out`, first vertically then
// horizontally, keeping the intermediate in single precision. Rows are
// produced one at a time; `emit_row(y, rgb_row)` receives each finished row of
// 3 * out.width bytes. Before an output row is made, `rows_ready(n)` must
// confirm that input rows 0 .. n - 1 are there; when it returns false the
// reduction ends early and returns false.
template <typename EmitRow, typename RowsReady>
bool lanczos_reduce_rows(RgbView in, Size out, EmitRow&& emit_row, RowsReady&& rows_ready);

// The same over an image whose rows are all there.
template <typename EmitRow>
void lanczos_reduce_rows(RgbView in, Size out, EmitRow&& emit_row) {
  lanczos_reduce_rows(in, out, emit_row, [](uint32_t) { return true; });
}

}  // namespace tmacut

#include "preparation/lanczos_reduce_impl.hpp"
