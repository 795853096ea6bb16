#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "grid/lattice/lattice_grid.hpp"

namespace tmacut {
namespace {

// The robust detection's grid alone: an array of 20 x 30 places, 600 cores,
// turned by 4 degrees, bent by half a step and each core moved a little.
void BM_LatticeGrid(benchmark::State& state) {
  std::vector<Position> cores;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> wobble(-3, 3);
  const double turn = 4 * std::numbers::pi / 180, step = 40;
  for (uint32_t r = 0; r < 20; ++r) {
    for (uint32_t c = 0; c < 30; ++c) {
      const double across = 2.0 * c / 29 - 1;
      const double x = step * c, y = step * (r + 0.5 * (1 - across * across));
      cores.push_back({x * std::cos(turn) - y * std::sin(turn) + 100 + wobble(random),
                       x * std::sin(turn) + y * std::cos(turn) + 100 + wobble(random)});
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(lattice_grid(cores, step, Frame{1600, 1200, 1}));
  state.counters["cores"] = static_cast<double>(cores.size());
}
BENCHMARK(BM_LatticeGrid)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tmacut
