/*
 * Takes the larger side divided by 1000, rounded down, so 2500 x 1800 and 1800 x 2500 both give 2.
 */
#include "preparation/scale_divisor.hpp"

#include <algorithm>

#include "driver/failure_stop.hpp"

namespace tmacut {

uint32_t scale_divisor(uint32_t width, uint32_t height) {
  const uint32_t larger = std::max(width, height);
  if (larger < 1000 || larger >= 9999u * 1000u) failure_stop(kCannotProcess);
  return larger / 1000;
}

}  // namespace tmacut
