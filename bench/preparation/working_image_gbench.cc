/*
 * Times two preparation steps apart: reducing a painted slide to its working image, and selecting
 * a threshold from a working image made beforehand. Painting happens outside the timed loops, so
 * its cost stays out of the figures.
 */
#include <benchmark/benchmark.h>

#include "preparation/select_threshold.hpp"
#include "preparation/working_image.hpp"
#include "slide_painter.hpp"

namespace tmacut {
namespace {

DecodedImage slide(uint32_t width, uint32_t height) {
  tools::SlidePlan plan;
  plan.width = width, plan.height = height, plan.rows = 8, plan.cols = 12, plan.seed = 3;
  return tools::paint_slide(plan).image;
}

// Reduction and luma of a whole slide; the argument is the slide width.
void BM_MakeWorkingImage(benchmark::State& state) {
  const uint32_t width = static_cast<uint32_t>(state.range(0));
  // Whole-number division keeps the slide close to 4:3: width 1999 gives 5997 / 4 = 1499 rows.
  const DecodedImage image = slide(width, width * 3 / 4);
  for (auto _ : state) benchmark::DoNotOptimize(make_working_image(image));
  // The rate counts bytes of the full decoded image, not of the working image.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.pixels.size()));
}
BENCHMARK(BM_MakeWorkingImage)->Arg(1999)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond);

void BM_SelectThreshold(benchmark::State& state) {
  const DecodedImage image = slide(1999, 1500);
  const WorkingImage working = make_working_image(image, 1);
  for (auto _ : state) benchmark::DoNotOptimize(select_threshold(working));
}
BENCHMARK(BM_SelectThreshold)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tmacut
