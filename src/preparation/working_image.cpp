#include "preparation/working_image.hpp"

#include <algorithm>
#include <cstddef>

#include "common/failure.hpp"
#include "preparation/lanczos_reduce.hpp"

namespace tmacut {

uint32_t scale_divisor(uint32_t width, uint32_t height) {
  const uint32_t larger = std::max(width, height);
  if (larger < 1000 || larger >= 9999u * 1000u) failure_stop(kCannotProcess);
  return larger / 1000;
}

WorkingImage make_working_image(const DecodedImage& decoded, uint32_t divisor) {
  WorkingImage working;
  working.width = decoded.width / divisor;
  working.height = decoded.height / divisor;
  working.divisor = divisor;
  working.luma.resize(static_cast<size_t>(working.width) * working.height);

  const auto store_row = [&](uint32_t y, const uint8_t* rgb) {
    uint8_t* out = working.luma.data() + static_cast<size_t>(y) * working.width;
    for (uint32_t x = 0; x < working.width; ++x) {
      out[x] = luma_of(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    }
  };
  if (divisor == 1) {
    for (uint32_t y = 0; y < working.height; ++y) {
      store_row(y, decoded.pixels.data() + 3 * static_cast<size_t>(y) * decoded.width);
    }
  } else {
    lanczos_reduce_rows(decoded.pixels.data(), decoded.width, decoded.height, working.width,
                        working.height, store_row);
  }
  return working;
}

WorkingImage make_working_image(const DecodedImage& decoded) {
  return make_working_image(decoded, scale_divisor(decoded.width, decoded.height));
}

}  // namespace tmacut
