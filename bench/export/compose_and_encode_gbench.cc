#include <benchmark/benchmark.h>

#include <cstdio>

#include "grid/slide_layout.hpp"
#include "slide_painter.hpp"
#include "slides/compose_cell_image.hpp"
#include "slides/png/png_encoder.hpp"
#include "write_png.hpp"

namespace tmacut {
namespace {

// One cell of a 12000 x 9000 slide (divisor 6, side 6 x 120).
void BM_ComposeCellImage(benchmark::State& state) {
  DecodedImage image;
  image.width = 12000, image.height = 9000;
  image.pixels.assign(3ull * 12000 * 9000, 128);
  for (auto _ : state)
    benchmark::DoNotOptimize(compose_cell_image(image, cell_square(Point{1000, 700}, 6, 720)));
}
BENCHMARK(BM_ComposeCellImage)->Unit(benchmark::kMicrosecond);

// Encoding one cell of a generated slide (324 x 324, noisy background), the
// hardest case for compression. png_bytes is the file size.
CellImage sample_cell() {
  tools::SlidePlan plan;
  plan.width = 1600, plan.height = 1200, plan.rows = 4, plan.cols = 5, plan.seed = 3;
  const DecodedImage slide = tools::paint_slide(plan).image;
  return compose_cell_image(slide, cell_square(Point{300, 300}, 1, 324));
}

// libspng at a zlib level (-1: its default, level 6), adaptive filters.
void BM_EncodeCellSpng(benchmark::State& state) {
  const CellImage cell = sample_cell();
  std::vector<uint8_t> png;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        encode_rgb_png(cell.pixels.data(), 324, 324, png, static_cast<int>(state.range(0))));
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_EncodeCellSpng)->Arg(-1)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The cell encoder (Up filter, libdeflate) at a libdeflate level.
void BM_EncodeCellLibdeflate(benchmark::State& state) {
  const CellImage cell = sample_cell();
  PngEncoder encoder(static_cast<int>(state.range(0)));
  std::vector<uint8_t> png;
  for (auto _ : state) benchmark::DoNotOptimize(encoder.encode(cell.pixels.data(), 324, 324, png));
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_EncodeCellLibdeflate)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tmacut
