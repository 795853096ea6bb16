/*
 * Makes the luma image at 1/n of the decoded size, row by row through store_row, which writes by
 * index into a buffer sized beforehand.
 */
#include "preparation/make_working_image.hpp"

#include <cstddef>

#include "preparation/lanczos_reduce.hpp"

namespace tmacut {

WorkingImage make_working_image(const DecodedImage& decoded, uint32_t n) {
  WorkingImage working;
  // n must not be 0. The division rounds down: 1001 pixels with n = 4 give 250, and a side shorter
  // than n gives 0.
  working.width = decoded.width / n;
  working.height = decoded.height / n;
  working.luma.resize(static_cast<size_t>(working.width) * working.height);

  const auto store_row = [&](uint32_t y, const uint8_t* rgb) {
    uint8_t* out = working.luma.data() + static_cast<size_t>(y) * working.width;
    for (uint32_t x = 0; x < working.width; ++x) {
      out[x] = luma_of(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    }
  };
  if (n == 1) {
    for (uint32_t y = 0; y < working.height; ++y) {
      store_row(y, decoded.pixels.data() + 3 * static_cast<size_t>(y) * decoded.width);
    }
  } else {
    lanczos_reduce_rows(decoded.pixels.data(), decoded.width, decoded.height, working.width,
                        working.height, store_row);
  }
  return working;
}

}  // namespace tmacut
