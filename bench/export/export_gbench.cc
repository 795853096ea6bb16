#include <benchmark/benchmark.h>

#include "export/compose_cell_image.hpp"
#include "export/estimate_missing_cells.hpp"
#include "export/write_png.hpp"
#include "slide_painter.hpp"

#include <cstdio>

namespace tmacut {
namespace {

// A 40 x 30 table with every seventh cell empty.
void BM_EstimateMissingCells(benchmark::State& state) {
  CellTable table(30, std::vector<Cell>(40));
  for (uint32_t r = 0; r < 30; ++r) {
    for (uint32_t c = 0; c < 40; ++c) {
      if ((r * 40 + c) % 7 != 3) table[r][c] = (40 + 45 * r) * 1999 + 40 + 45 * c;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(estimate_missing_cells(table, 1999, 1499));
}
BENCHMARK(BM_EstimateMissingCells)->Unit(benchmark::kMicrosecond);

// One cell of a 12000 x 9000 slide (n = 6, side 6 x 120).
void BM_ComposeCellImage(benchmark::State& state) {
  DecodedImage image;
  image.width = 12000, image.height = 9000;
  image.pixels.assign(3ull * 12000 * 9000, 128);
  for (auto _ : state) benchmark::DoNotOptimize(compose_cell_image(image, 700 * 2000 + 1000, 2000, 6, 720));
}
BENCHMARK(BM_ComposeCellImage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// Encoding one cell of a generated 12000 x 9000 slide (324 x 324, noisy
// background); the argument is the zlib level, -1 for the encoder's default.
void BM_EncodeCellPng(benchmark::State& state) {
  tools::SlidePlan plan;
  plan.width = 1600, plan.height = 1200, plan.rows = 4, plan.cols = 5, plan.seed = 3;
  const DecodedImage slide = tools::paint_slide(plan).image;
  const CellImage cell = compose_cell_image(slide, 300 * 1600 + 300, 1600, 1, 324);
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
