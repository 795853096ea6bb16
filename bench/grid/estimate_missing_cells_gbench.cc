#include <benchmark/benchmark.h>

#include "grid/walk/estimate_missing_cells.hpp"

namespace tmacut {
namespace {

// A 40 x 30 table with every seventh cell empty.
void BM_EstimateMissingCells(benchmark::State& state) {
  CellTable table(30, std::vector<Cell>(40));
  for (uint32_t r = 0; r < 30; ++r) {
    for (uint32_t c = 0; c < 40; ++c) {
      // As 40 % 7 is 5, the gaps shift between rows: columns 3, 10, ... in row 0, then 5, 12, ...
      // in row 1.
      if ((r * 40 + c) % 7 != 3) table[r][c] = Point{40 + 45 * c, 40 + 45 * r};
    }
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(estimate_missing_cells(table, Frame{1999, 1499, 1}));
}
BENCHMARK(BM_EstimateMissingCells)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tmacut
