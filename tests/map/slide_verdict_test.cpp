/*
 * Checks which reasons for a second look check_reasons draws from a slide map. A table pairs a
 * small change to a clean 8 x 10 grid with the reason codes that must follow, and one loop builds
 * a fresh grid for each case, applies the change, drops the cores of estimated places and compares
 * the codes. The whole list is compared, so a case also fails when a reason it does not name turns
 * up. A second test turns reasons into codes and back.
 */
#include "map/slide_verdict.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmacut {
namespace {

// A found grid of rows x columns cells 100 pixels apart, side 80, every one
// detected; the cases change what they need.
SlideMap found_grid(uint32_t rows, uint32_t columns) {
  SlideMap map;
  map.found = CoreDetection{};
  map.found->frame = {2000, 2000, 1};
  map.layout.kind = LayoutKind::lattice;
  map.layout.blocks.push_back({0, 0, rows, columns, 100, 0, 0, 100, rows * columns});
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      CellRecord cell;
      cell.row = r, cell.column = c;
      cell.centre = {100.0 + 100 * c, 100.0 + 100 * r};
      // Neighbouring squares stay 20 pixels clear of each other: cell 0 spans 60 to 140 across and
      // cell 1 spans 160 to 240, so the unchanged grid has no overlap.
      cell.square = {100 + 100 * int64_t{c} - 40, 100 + 100 * int64_t{r} - 40, 80};
      cell.tissue = 0.8;
      map.layout.cells.push_back(cell);
      // The core sits exactly on the cell's centre, a whole number of pixels, so the test's loop
      // can later match the two with ==.
      map.found->cores.centres.push_back(
          {static_cast<uint32_t>(cell.centre.x), static_cast<uint32_t>(cell.centre.y)});
    }
  }
  return map;
}

std::vector<std::string> codes(const SlideMap& map) {
  std::vector<std::string> out;
  for (const CheckReason reason : check_reasons(map)) out.emplace_back(check_reason_code(reason));
  return out;
}

TEST(SlideVerdict, WhatTheRunMeasuredAsksForALook) {
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(SlideMap&);
    std::vector<std::string> reasons;
  } cases[] = {
      {"a clean grid", [](SlideMap&) {}, {}},
      {"not cut", [](SlideMap& m) { m.failure = "Sorry"; }, {}},
      {"half the places and one more estimated",
       [](SlideMap& m) {
         // The <= takes one place past half: k runs from 0 to 40, so 41 of the 80 cells are
         // estimated.
         for (size_t k = 0; k <= m.layout.cells.size() / 2; ++k) m.layout.cells[k].estimated = true;
       },
       {"many_estimated"}},
      {"two cells on one piece of tissue",
       [](SlideMap& m) {
         // Cell 1's square now starts 30 pixels right of cell 0's, so the two squares share a
         // strip 50 wide and 80 high. The centres stay where they were.
         m.layout.cells[1].square.left = m.layout.cells[0].square.left + 30,
         m.layout.cells[1].square.top = m.layout.cells[0].square.top;
       },
       {"overlapping_cells"}},
      {"a place of the walk estimated on a core found beside its centre",
       [](SlideMap& m) {
         m.layout.kind = LayoutKind::walk, m.layout.blocks.clear();
         m.layout.cells[5].estimated = true;
         // Cell 5 is row 0, column 5, with its centre at (600, 100). The loop below removes the
         // core found there, which leaves this one at (620, 100) as the nearest to the estimated
         // place.
         m.found->cores.centres.push_back({static_cast<uint32_t>(m.layout.cells[5].centre.x + 20),
                                           static_cast<uint32_t>(m.layout.cells[5].centre.y)});
       },
       {"estimated_on_core"}},
      {"a reference's place estimated on a core found beside its centre",
       [](SlideMap& m) {
         m.layout.kind = LayoutKind::reference, m.origin.from = GridSource::reference;
         m.layout.cells[5].estimated = true;
         m.found->cores.centres.push_back({static_cast<uint32_t>(m.layout.cells[5].centre.x + 20),
                                           static_cast<uint32_t>(m.layout.cells[5].centre.y)});
       },
       {"estimated_on_core"}},
      {"the walk's row of one core",
       [](SlideMap& m) {
         m.layout.kind = LayoutKind::walk, m.layout.blocks.clear();
         // Row 3 keeps its core in column 0 and has its other 9 places estimated. That is 9 of 80
         // over the grid, and many_estimated must stay out of the answer.
         for (CellRecord& cell : m.layout.cells) cell.estimated = cell.row == 3 && cell.column > 0;
       },
       {"thin_rows"}},
      {"a lattice keeps its sparse edge rows",
       [](SlideMap& m) {
         // The same row as in the walk's case, but the layout is still a lattice.
         for (CellRecord& cell : m.layout.cells) cell.estimated = cell.row == 3 && cell.column > 0;
       },
       {}},
      {"pieces of torn cores beside their cells",
       [](SlideMap& m) {
         // (130, 130) lies inside cell 0's square, which spans 60 to 140 both ways. Ten such cores
         // raise nothing while five far ones do in the next case, so the number alone does not
         // decide.
         for (int k = 0; k < 10; ++k) m.layout.cores_unplaced.push_back({130, 130});
       },
       {}},
      {"cores far from every cell",
       [](SlideMap& m) {
         // The last cell's centre is at (1000, 800), so these cores lie well outside the grid.
         for (int k = 0; k < 5; ++k) m.layout.cores_unplaced.push_back({1500, 1500});
       },
       {"cores_off_grid"}},
      {"a reference fitted poorly",
       [](SlideMap& m) { m.origin.fit_poor = true; },
       {"reference_poor"}},
      {"a reference that fits two ways",
       [](SlideMap& m) {
         m.origin.fit.emplace();
         m.origin.fit->ambiguous = true;
       },
       {"reference_ambiguous"}},
      {"another slide's grid",
       [](SlideMap& m) {
         m.origin.from = GridSource::given;
         // Tissue drops from 0.8 to 0.1 in every second cell, 40 of the 80.
         for (size_t k = 0; k < m.layout.cells.size(); k += 2) m.layout.cells[k].tissue = 0.1;
       },
       {"grid_not_this_slide"}},
      {"a grid tmacut-map wrote for another slide",
       [](SlideMap& m) {
         m.origin.from = GridSource::given;
         // Tissue stays at 0.8 here, so the reason has to come from the two names that differ.
         m.stem = "ki67", m.origin.written_for = "he";
       },
       {"grid_not_this_slide"}},
      {"a label's letters laid as a block and left out",
       [](SlideMap& m) { m.warnings.push_back({WarningCode::group_left_out}); },
       {"block_left_out"}},
      {"the glass's edge as a band and left out",
       [](SlideMap& m) {
         m.warnings.push_back({.code = WarningCode::band_left_out, .name = "right"});
       },
       {"edge_band"}},
      {"two blocks on one lattice kept apart",
       [](SlideMap& m) { m.warnings.push_back({WarningCode::blocks_on_one_lattice}); },
       {"blocks_on_one_lattice"}},
      {"a block walked askew",
       [](SlideMap& m) { m.layout.blocks[0].row_step_x = 25; },
       {"skewed_block"}},
      {"a block sheared as real ones are",
       [](SlideMap& m) { m.layout.blocks[0].row_step_x = 8; },
       {}},
      {"a core named a row over from its neighbours",
       [](SlideMap& m) {
         for (CellRecord& cell : m.layout.cells) {
           // Cell (3, 9) moves from y 400 to 460 and its square then spans 420 to 500, over the
           // top 40 pixels of the square below it. That half overlap must not count as
           // overlapping_cells, unlike the 50 of 80 pixels above.
           if (cell.row == 3 && cell.column == 9) cell.centre.y += 60, cell.square.top += 60;
         }
       },
       {"irregular_neighbours"}},
      {"an array map that fits no block",
       [](SlideMap& m) { m.array_map_misfit = true; },
       {"array_map_misfit"}},
      {"a reference naming cores by places it holds empty",
       [](SlideMap& m) {
         m.origin.fit.emplace();
         m.origin.fit->matched = 60;
         // With 60 matched, 7 cores raise the reason and the 6 of a later case do not, which pins
         // the limit between the two.
         m.origin.cores_on_empty_places = 7;
       },
       {"reference_empty_places"}},
      {"a reference asked for that names no place",
       [](SlideMap& m) { m.origin.reference_unavailable = true; },
       {"reference_unavailable"}},
      {"a reference with a few cores on its empty places",
       [](SlideMap& m) {
         m.origin.fit.emplace();
         m.origin.fit->matched = 60;
         m.origin.cores_on_empty_places = 6;
       },
       {}},
      {"a grid of two cells amid tissue",
       [](SlideMap& m) {
         m.layout.cells.resize(2);
         m.sketch.regions.resize(40);
       },
       {"tiny_grid"}},
  };
  for (const auto& c : cases) {
    SlideMap map = found_grid(8, 10);
    c.change(map);
    // A place estimated holds no core found at its centre.
    std::vector<Point>& cores = map.found->cores.centres;
    // This has to follow the change, which is what marks places as estimated. Only a core exactly
    // on the centre goes; one that a case added 20 pixels aside stays.
    for (const CellRecord& cell : map.layout.cells) {
      if (!cell.estimated) continue;
      std::erase_if(cores, [&](const Point& core) {
        return core.x == cell.centre.x && core.y == cell.centre.y;
      });
    }
    EXPECT_EQ(codes(map), c.reasons) << c.what;
  }
}

TEST(SlideVerdict, CodesReadBackAndUnknownOnesAreNone) {
  for (const CheckReason reason :
       {CheckReason::many_estimated, CheckReason::overlapping_cells, CheckReason::estimated_on_core,
        CheckReason::thin_rows, CheckReason::cores_off_grid, CheckReason::reference_poor,
        CheckReason::reference_ambiguous, CheckReason::grid_not_this_slide, CheckReason::tiny_grid,
        CheckReason::block_left_out, CheckReason::edge_band, CheckReason::blocks_on_one_lattice,
        CheckReason::skewed_block, CheckReason::irregular_neighbours, CheckReason::array_map_misfit,
        CheckReason::reference_empty_places})
    EXPECT_EQ(check_reason_of_code(check_reason_code(reason)), reason);
  // A code that names no reason must give an empty result, not some default reason.
  EXPECT_FALSE(check_reason_of_code("mirrored_twice"));
}

}  // namespace
}  // namespace tmacut
