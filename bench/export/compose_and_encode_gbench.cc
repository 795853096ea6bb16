#include <benchmark/benchmark.h>

#include "export/compose_cell_image.hpp"
#include "write_png.hpp"
#include <cstdio>

#include "slide_painter.hpp"

namespace tmacut {
namespace {

// One cell of a 12000 x 9000 slide (divisor 6, side 6 x 120).
void BM_ComposeCellImage(benchmark::State& state) {
  DecodedImage image;
  image.width = 12000, image.height = 9000;
  image.pixels.assign(3ull * 12000 * 9000, 128);
  for (auto _ : state) benchmark::DoNotOptimize(compose_cell_image(image, cell_square(Point{1000, 700}, 6, 720)));
}
BENCHMARK(BM_ComposeCellImage)->Unit(benchmark::kMicrosecond);

// Encoding one cell of a generated 12000 x 9000 slide (324 x 324, noisy
// background); the argument is the zlib level, -1 for the encoder's default.
void BM_EncodeCellPng(benchmark::State& state) {
  tools::SlidePlan plan;
  plan.width = 1600, plan.height = 1200, plan.rows = 4, plan.cols = 5, plan.seed = 3;
  const DecodedImage slide = tools::paint_slide(plan).image;
  const CellImage cell = compose_cell_image(slide, cell_square(Point{300, 300}, 1, 324));
  size_t bytes = 0;
  for (auto _ : state) {
    FILE* sink = std::tmpfile();
    benchmark::DoNotOptimize(write_rgb_png(sink, cell.pixels.data(), 324, 324, static_cast<int>(state.range(0))));
    bytes = static_cast<size_t>(std::ftell(sink));
    std::fclose(sink);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeCellPng)->Arg(-1)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tmacut
