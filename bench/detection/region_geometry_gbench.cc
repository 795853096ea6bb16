/*
 * Times region_centre on a Region built from a filled disk, and the reference computation on the
 * same disk's plain pixel list. Both inputs are built before the timed loop, so the figures cover
 * only the centre computation.
 */
#include <benchmark/benchmark.h>

#include "detection/region_geometry.hpp"
#include "detection/region_geometry_reference.hpp"
#include "support/region_fixtures.hpp"

namespace tmacut {
namespace {

using testing::PixelIndex;

constexpr uint32_t kWidth = 1999;

std::vector<PixelIndex> disk(double radius) {
  std::vector<PixelIndex> pixels;
  const double c = 1000.3;
  for (int y = 0; y < 1999; ++y) {
    for (int x = 0; x < 1999; ++x) {
      if ((x - c) * (x - c) + (y - c) * (y - c) <= radius * radius)
        pixels.push_back(y * kWidth + x);
    }
  }
  return pixels;
}

// The argument is the core radius in working-image pixels.
void BM_RegionCentre(benchmark::State& state) {
  const Region region = testing::region_of(disk(static_cast<double>(state.range(0))), kWidth);
  for (auto _ : state) benchmark::DoNotOptimize(region_centre(region));
}
BENCHMARK(BM_RegionCentre)->Arg(10)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_RegionCentreExhaustive(benchmark::State& state) {
  const auto pixels = disk(static_cast<double>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(testing::region_centre_reference(pixels, kWidth));
}
BENCHMARK(BM_RegionCentreExhaustive)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tmacut
