#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "grid/reference/fit_reference_grid.hpp"

namespace tmacut {
namespace {

// A reference of 15 x 20 places (a few empty) and a section of it turned by
// 6 degrees and shifted, with a few cores lost and each moved a little.
void BM_FitReferenceGrid(benchmark::State& state) {
  std::vector<ReferencePlace> places;
  std::vector<Position> cores;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> wobble(-3, 3);
  const double turn = 6 * std::numbers::pi / 180;
  for (uint32_t r = 0; r < 15; ++r) {
    for (uint32_t c = 0; c < 20; ++c) {
      const bool present = (r * 20 + c) % 23 != 5;
      places.push_back({40.0 * c, 40.0 * r, r, c, present});
      if (!present || (r * 20 + c) % 31 == 7) continue;
      const double x = 40.0 * c, y = 40.0 * r;
      cores.push_back({x * std::cos(turn) - y * std::sin(turn) + 130 + wobble(random),
                       x * std::sin(turn) + y * std::cos(turn) + 60 + wobble(random)});
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(fit_reference_grid(places, cores));
  state.counters["cores"] = static_cast<double>(cores.size());
}
BENCHMARK(BM_FitReferenceGrid)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tmacut
