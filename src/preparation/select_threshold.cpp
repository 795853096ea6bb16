/*
 * Picks the grey level that splits foreground from background. select_threshold counts the luma
 * bytes, find_valley_level searches those counts from the bright end, and a missing or too low
 * level is reported as a failure.
 */
#include "preparation/select_threshold.hpp"

#include <cstdlib>

#include "common/failure.hpp"

namespace tmacut {

std::optional<uint8_t> find_valley_level(const std::array<uint32_t, 256>& histogram) {
  // at_least[v]: pixels with a value of at least v, for v = 1 .. 243.
  std::array<uint32_t, 245> at_least{};
  uint32_t running = 0;
  for (int v = 255; v >= 1; --v) {
    running += histogram[v];
    if (v <= 243) at_least[v] = running;
  }
  // slope_change[t] for t = 3 .. 242: change of the per-level count at t.
  std::array<int64_t, 243> slope_change{};
  for (int t = 3; t <= 242; ++t) {
    // Neighbouring at_least entries differ by one level's count, so `above` is histogram[t] and
    // `below` is histogram[t - 1].
    const int64_t above = std::llabs(int64_t{at_least[t + 1]} - int64_t{at_least[t]});
    const int64_t below = std::llabs(int64_t{at_least[t]} - int64_t{at_least[t - 1]});
    slope_change[t] = above - below;
  }
  for (int window = 6; window >= 0; --window) {
    for (int t = 242; t >= window + 3; --t) {
      if (slope_change[t] < 0) continue;
      bool rising = true;
      // The counts must fall over the `window` steps before t; stopping at t = window + 3 keeps t
      // - k at 3 or more.
      for (int k = 1; k <= window && rising; ++k) rising = slope_change[t - k] < 0;
      if (rising) return static_cast<uint8_t>(t);
    }
  }
  return std::nullopt;
}

uint8_t select_threshold(const WorkingImage& image) {
  std::array<uint32_t, 256> histogram{};
  for (const uint8_t value : image.luma) ++histogram[value];
  const std::optional<uint8_t> level = find_valley_level(histogram);
  if (!level || *level < 50) cannot_process(FailureCause::no_threshold);
  return *level;
}

}  // namespace tmacut
