#include <benchmark/benchmark.h>

#include <cmath>

#include "detection/core_centres.hpp"
#include "grid/walk/find_element_for_each_row_internal.hpp"

namespace tmacut {
namespace {

constexpr Frame kFrame{1999, 1999, 1};

// A slightly turned, jittered square grid of side x side centres.
std::vector<Point> grid_centres(uint32_t side) {
  std::vector<Point> centres;
  const double pitch = 1800.0 / side;
  uint32_t seed = 17;
  // A linear congruential generator modulo 2^32. Its top four bits give 0 to 15, so the result
  // runs from -7.5 to 7.5, at most 7.5% of the pitch once scaled below.
  const auto jitter = [&] {
    return static_cast<double>((seed = seed * 1664525u + 1013904223u) >> 28) - 7.5;
  };
  for (uint32_t r = 0; r < side; ++r) {
    for (uint32_t c = 0; c < side; ++c) {
      const double x = 100 + c * pitch + r * pitch * 0.01 + jitter() * pitch / 100;
      const double y = 100 + r * pitch - c * pitch * 0.01 + jitter() * pitch / 100;
      centres.push_back(Point{static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
    }
  }
  return centres;
}

// Both sweeps of the grid assignment; the argument is the number of centres.
void BM_FindElementForEachRow(benchmark::State& state) {
  const uint32_t side =
      static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  const auto centres = grid_centres(side);
  // The limit is 0.7 of the pitch, cut to whole pixels: 900 centres give side 30, pitch 60 and
  // limit 42.
  const uint32_t limit = static_cast<uint32_t>(1800.0 / side * 0.7);
  const float ratio = spacing_ratio(centres, limit);
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_element_for_each_row(centres, limit, kFrame, ratio, Axis::rows));
    benchmark::DoNotOptimize(
        find_element_for_each_row(centres, limit, kFrame, ratio, Axis::columns));
  }
}
BENCHMARK(BM_FindElementForEachRow)
    ->Arg(100)
    ->Arg(900)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tmacut
