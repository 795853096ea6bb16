#include <benchmark/benchmark.h>

#include <cmath>

#include "detection/core_centres.hpp"
#include "grid/find_element_for_each_row.hpp"

namespace tmacut {
namespace {

constexpr uint32_t kWidth = 1999, kHeight = 1999;

// A slightly turned, jittered square grid of side x side centres.
std::vector<PixelIndex> grid_centres(uint32_t side) {
  std::vector<PixelIndex> centres;
  const double pitch = 1800.0 / side;
  uint32_t seed = 17;
  const auto jitter = [&] { return static_cast<double>((seed = seed * 1664525u + 1013904223u) >> 28) - 7.5; };
  for (uint32_t r = 0; r < side; ++r) {
    for (uint32_t c = 0; c < side; ++c) {
      const double x = 100 + c * pitch + r * pitch * 0.01 + jitter() * pitch / 100;
      const double y = 100 + r * pitch - c * pitch * 0.01 + jitter() * pitch / 100;
      centres.push_back(static_cast<uint32_t>(y) * kWidth + static_cast<uint32_t>(x));
    }
  }
  return centres;
}

// Both sweeps of the grid assignment; the argument is the number of centres.
void BM_FindElementForEachRow(benchmark::State& state) {
  const uint32_t side = static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  const auto centres = grid_centres(side);
  const uint32_t limit = static_cast<uint32_t>(1800.0 / side * 0.7);
  const float ratio = spacing_ratio(centres, limit, kWidth);
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_element_for_each_row(centres, limit, kWidth, kHeight, ratio, false));
    benchmark::DoNotOptimize(find_element_for_each_row(centres, limit, kWidth, kHeight, ratio, true));
  }
}
BENCHMARK(BM_FindElementForEachRow)->Arg(100)->Arg(900)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tmacut
