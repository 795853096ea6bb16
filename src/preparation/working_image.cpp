/*
 * Shrinks RGB rows by an integer divisor and stores them as luma. A finished image and one still
 * being decoded go through the same reduce, which asks rows_ready before it uses input rows and
 * hands each output row to store_row. For a finished image that question only checks for a
 * requested stop; for a DecodeProgress it waits for the decoder.
 */
#include "preparation/working_image.hpp"

#include <algorithm>
#include <cstddef>

#include "common/failure.hpp"
#include "common/huge_pages.hpp"
#include "common/scope_guard.hpp"
#include "common/stop_request.hpp"
#include "preparation/lanczos_reduce.hpp"

namespace tmacut {

namespace {

// Rows the reducer waits for at once when it has caught up with the decoder.
constexpr uint32_t kRowBatch = 32;

// Reduces `rgb` (width x height) by `divisor`; `rows_ready(n)` confirms that
// input rows 0 .. n - 1 are there. Nothing when it returns false.
template <typename RowsReady>
std::optional<WorkingImage> reduce(const uint8_t* rgb, uint32_t width, uint32_t height,
                                   uint32_t divisor, bool keep_colour, RowsReady&& rows_ready) {
  WorkingImage working;
  working.width = width / divisor;
  working.height = height / divisor;
  working.divisor = divisor;
  working.luma.resize(static_cast<size_t>(working.width) * working.height);
  if (keep_colour) working.rgb.resize(3 * working.luma.size());

  const auto store_row = [&](uint32_t y, const uint8_t* row) {
    if (keep_colour) {
      std::copy(row, row + 3 * static_cast<size_t>(working.width),
                working.rgb.data() + 3 * static_cast<size_t>(y) * working.width);
    }
    uint8_t* out = working.luma.data() + static_cast<size_t>(y) * working.width;
    for (uint32_t x = 0; x < working.width; ++x)
      out[x] = luma_of(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
  };
  if (divisor == 1) {
    for (uint32_t y = 0; y < working.height; ++y) {
      // rows_ready takes a count, not an index: output row y needs input rows 0 .. y, which is y +
      // 1 rows.
      if (!rows_ready(y + 1)) return std::nullopt;
      store_row(y, rgb + 3 * static_cast<size_t>(y) * width);
    }
    return working;
  }
  if (!lanczos_reduce_rows(RgbView{rgb, width, height}, Size{working.width, working.height},
                           store_row, rows_ready)) {
    return std::nullopt;
  }
  return working;
}

}  // namespace

std::optional<uint32_t> divisor_for(uint32_t width, uint32_t height) {
  const uint32_t larger = std::max(width, height);
  if (larger < 1000 || larger >= kTooLargeSide) return std::nullopt;
  // Whole division: a larger side of 1999 gives 1 and stays 1999, while 2000 gives 2 and shrinks
  // to 1000.
  return larger / 1000;
}

uint32_t scale_divisor(uint32_t width, uint32_t height) {
  const std::optional<uint32_t> divisor = divisor_for(width, height);
  if (!divisor)
    cannot_process(std::max(width, height) >= kTooLargeSide ? FailureCause::too_large
                                                            : FailureCause::too_small);
  return *divisor;
}

WorkingImage make_working_image(const DecodedImage& decoded, uint32_t divisor, bool keep_colour) {
  // Every row is there; the reduction ends early only where a stop was asked.
  std::optional<WorkingImage> working =
      reduce(decoded.data(), decoded.width, decoded.height, divisor, keep_colour,
             [](uint32_t) { return !stop_asked(); });
  // Must come before the dereference below, because `working` is empty when the reduction was cut
  // short by a stop.
  stop_if_asked();
  return std::move(*working);
}

WorkingImage make_working_image(const DecodedImage& decoded) {
  return make_working_image(decoded, scale_divisor(decoded.width, decoded.height));
}

std::optional<WorkingImage> make_working_image(DecodeProgress& progress, bool keep_colour) {
  if (!progress.wait_for_start()) return std::nullopt;
  // Set up only once decoding has started, and before the divisor check, so that reading is also
  // ended when the size has no divisor.
  const ScopeGuard end_reading([&] { progress.end_reading(); });
  const std::optional<uint32_t> divisor = divisor_for(progress.width(), progress.height());
  // Returns nothing instead of reporting, which leaves the caller to report the size after any
  // decoding error.
  if (!divisor) return std::nullopt;
  return reduce(progress.pixels(), progress.width(), progress.height(), *divisor, keep_colour,
                [&](uint32_t rows) { return progress.wait_for_rows(rows, kRowBatch); });
}

}  // namespace tmacut
