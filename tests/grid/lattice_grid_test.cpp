#include "grid/lattice/lattice_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"

namespace tmacut {
namespace {

// One block of an array as the cases lay it out: rows x columns from
// `origin`, turned, sheared (each row shifted right by `shear` steps more than
// the row above) and bent (rows bowing down by `bend` steps in the middle),
// with some places empty; `first_row` and `first_column` are where its names
// start.
struct BlockPlan {
  uint32_t rows = 0, columns = 0;
  double x = 0, y = 0;  // the top-left place
  double step = 40, turn_degrees = 0, shear = 0, bend = 0;
  std::vector<std::pair<uint32_t, uint32_t>> empty;  // (row, column) of the block
  uint32_t first_row = 0, first_column = 0;
};

// A core of a case and the place it should get, or none.
struct CaseCore {
  Position at;
  std::optional<std::pair<uint32_t, uint32_t>> place;  // (row, column) in the slide's naming
};

// Small offsets that repeat with the case: a real array's cores are never
// exactly on their lattice.
double jitter(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.12;
}

std::vector<CaseCore> block_cores(const BlockPlan& plan, uint32_t seed) {
  std::vector<CaseCore> cores;
  const double turn = plan.turn_degrees * std::numbers::pi / 180.0;
  for (uint32_t r = 0; r < plan.rows; ++r) {
    for (uint32_t c = 0; c < plan.columns; ++c) {
      const double across = plan.columns > 1 ? 2.0 * c / (plan.columns - 1) - 1 : 0;
      const double gx = c + plan.shear * r + jitter(seed);
      const double gy = r + plan.bend * (1 - across * across) + jitter(seed);
      bool empty = false;
      for (const auto& place : plan.empty) empty = empty || place == std::pair{r, c};
      if (empty) continue;
      const double x = plan.x + plan.step * (gx * std::cos(turn) - gy * std::sin(turn));
      const double y = plan.y + plan.step * (gx * std::sin(turn) + gy * std::cos(turn));
      cores.push_back({{x, y}, std::pair{plan.first_row + r, plan.first_column + c}});
    }
  }
  return cores;
}

struct LatticeCase {
  std::string name;
  std::vector<BlockPlan> blocks;
  std::vector<CaseCore> extra;  // debris and the like, placed or not as said
  uint32_t rows = 0, columns = 0;
  std::vector<std::pair<uint32_t, uint32_t>> block_sizes;  // rows x columns, left to right
  // What the grid leaves out as no block of the array, and whether two
  // blocks it kept lie on one lattice.
  std::vector<LeftOutBlock::Why> left_out = {};
  bool on_one_lattice = false;
};

void PrintTo(const LatticeCase& c, std::ostream* os) {
  *os << c.name;
}

class LatticeCases : public ::testing::TestWithParam<LatticeCase> {};

// Every core gets the name its block gives it, every core that is no core
// of the array fits no place, and each block's empty places lie inside it.
TEST_P(LatticeCases, NameEveryCoreAsItsBlockDoes) {
  const LatticeCase& c = GetParam();
  std::vector<CaseCore> cores;
  uint32_t seed = 7;
  for (const BlockPlan& block : c.blocks) {
    for (const CaseCore& core : block_cores(block, seed++)) cores.push_back(core);
  }
  for (const CaseCore& core : c.extra) cores.push_back(core);
  std::vector<Position> points;
  for (const CaseCore& core : cores) points.push_back(core.at);
  const GridLayout layout = lattice_grid(points, 0, Frame{2000, 2000, 1});

  ASSERT_EQ(layout.rows(), c.rows);
  ASSERT_EQ(layout.columns(), c.columns);
  ASSERT_EQ(layout.blocks.size(), c.block_sizes.size());
  for (size_t b = 0; b < c.block_sizes.size(); ++b) {
    EXPECT_EQ(layout.blocks[b].rows, c.block_sizes[b].first) << "block " << b;
    EXPECT_EQ(layout.blocks[b].columns, c.block_sizes[b].second) << "block " << b;
  }
  const auto point_of = [](Position p) {
    return Point{static_cast<uint32_t>(std::lround(p.x)), static_cast<uint32_t>(std::lround(p.y))};
  };
  size_t unplaced = 0;
  for (const CaseCore& core : cores) {
    const Point at = point_of(core.at);
    if (!core.place) {
      ++unplaced;
      EXPECT_NE(std::find(layout.unplaced.begin(), layout.unplaced.end(), at),
                layout.unplaced.end())
          << "a core at " << at.x << ", " << at.y << " was placed";
      continue;
    }
    const auto [row, column] = *core.place;
    EXPECT_EQ(layout.detected[row][column], at) << "row " << row << " column " << column;
  }
  EXPECT_EQ(layout.unplaced.size(), unplaced);
  ASSERT_EQ(layout.left_out.size(), c.left_out.size());
  for (size_t k = 0; k < c.left_out.size(); ++k) EXPECT_EQ(layout.left_out[k].why, c.left_out[k]);
  EXPECT_EQ(layout.blocks_on_one_lattice, c.on_one_lattice);
  // Places only inside the blocks: every cell of the table lies in a block.
  for (uint32_t r = 0; r < layout.rows(); ++r) {
    for (uint32_t col = 0; col < layout.columns(); ++col) {
      bool inside = false;
      for (const GridBlock& block : layout.blocks)
        inside = inside || (r >= block.first_row && r < block.first_row + block.rows &&
                            col >= block.first_column && col < block.first_column + block.columns);
      EXPECT_EQ(layout.cells[r][col].has_value(), inside) << "row " << r << " column " << col;
    }
  }
}

BlockPlan block(uint32_t rows, uint32_t columns, double x, double y) {
  BlockPlan plan;
  plan.rows = rows, plan.columns = columns, plan.x = x, plan.y = y;
  return plan;
}

BlockPlan with(BlockPlan plan, double turn, double shear, double bend) {
  plan.turn_degrees = turn, plan.shear = shear, plan.bend = bend;
  return plan;
}

BlockPlan emptied(BlockPlan plan, std::vector<std::pair<uint32_t, uint32_t>> empty) {
  plan.empty = std::move(empty);
  return plan;
}

BlockPlan named_from(BlockPlan plan, uint32_t first_row, uint32_t first_column) {
  plan.first_row = first_row, plan.first_column = first_column;
  return plan;
}

std::vector<BlockPlan> empty_middle_column() {
  BlockPlan plan = block(2, 3, 300, 300);
  plan.step = 120;
  plan.empty = {{0, 1}, {1, 1}};
  return {plan};
}

LatticeCase straight() {
  return {"straight", {emptied(block(6, 8, 100, 100), {{0, 0}, {2, 5}, {5, 7}})}, {}, 6, 8,
          {{6, 8}}};
}

// Debris beside the array: a piece between two rows, a speck two rows above
// the top row, and a core broken in two (its smaller piece a third of a
// step off, the larger keeping the place).
LatticeCase debris() {
  LatticeCase c{"debris", {block(6, 8, 100, 200)}, {}, 6, 8, {{6, 8}}};
  c.extra.push_back({{100 + 3 * 40 + 2, 200 + 2.5 * 40}, std::nullopt});
  c.extra.push_back({{100 + 5 * 40, 200 - 2 * 40}, std::nullopt});
  c.extra.push_back({{100 + 6 * 40 + 15, 200 + 4 * 40 + 8}, std::nullopt});
  return c;
}

// The glass's edge a step and a half right of the array: pieces at uneven
// spacing down a line.
LatticeCase glass_edge() {
  LatticeCase c{"glass_edge", {block(8, 8, 100, 100)}, {}, 8, 8, {{8, 8}}};
  double y = 60;
  for (int k = 0; k < 12; ++k, y += 27 + 9 * (k % 3))
    c.extra.push_back({{100 + 7 * 40 + 62 + (k % 2) * 4.0, y}, std::nullopt});
  return c;
}

// Ten cores in one row, the fourth lost: one row of ten, not three and six.
LatticeCase ten_in_a_row_the_fourth_lost() {
  return {"ten_in_a_row_the_fourth_lost",
          {emptied(block(1, 10, 100, 300), {{0, 3}})},
          {},
          1,
          10,
          {{1, 10}}};
}

// An empty column parts a narrow part of two columns from the rest, and two
// rows are lost in the narrow part: its pieces and the rest are one block.
LatticeCase lost_lines_in_a_narrow_part() {
  std::vector<std::pair<uint32_t, uint32_t>> empty;
  for (uint32_t r = 0; r < 10; ++r) empty.push_back({r, 8});
  for (const uint32_t r : {3u, 6u}) empty.push_back({r, 9}), empty.push_back({r, 10});
  return {"lost_lines_in_a_narrow_part",
          {emptied(block(10, 11, 100, 100), empty)},
          {},
          10,
          11,
          {{10, 11}}};
}

// Patches half a step apart beside the array (a label's letter, a printed
// mark, the glass's edge seen as patches): no block of the array.
LatticeCase patches_at_half_the_step() {
  LatticeCase c{"patches_at_half_the_step", {block(8, 8, 400, 400)}, {}, 8, 8, {{8, 8}}};
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t col = 0; col < 3; ++col)
      c.extra.push_back({{100 + 20.0 * col, 100 + 20.0 * r}, std::nullopt});
  }
  c.left_out = {LeftOutBlock::Why::unlike_step};
  return c;
}

// Two lines of patches at the array's own step down the image's right edge:
// a band along the edge, not a block.
LatticeCase band_along_the_right_edge() {
  LatticeCase c{"band_along_the_right_edge", {block(8, 8, 400, 400)}, {}, 8, 8, {{8, 8}}};
  for (uint32_t r = 0; r < 12; ++r) {
    for (uint32_t col = 0; col < 2; ++col)
      c.extra.push_back({{1950 + 40.0 * col, 300 + 40.0 * r}, std::nullopt});
  }
  c.left_out = {LeftOutBlock::Why::edge_band};
  return c;
}

// The glass's edge as patches half a step apart, a step right of the
// array's last column and near the image's right edge: every other patch
// lies on the array's rows, and none is taken for a column of cores.
LatticeCase patches_half_a_step_apart_beside_the_last_column() {
  LatticeCase c{"patches_half_a_step_apart_beside_the_last_column",
                {block(10, 8, 1650, 100)},
                {},
                10,
                8,
                {{10, 8}}};
  for (uint32_t k = 0; k < 20; ++k)
    c.extra.push_back({{1650 + 8 * 40 + 2.0 * (k % 3), 100 + 20.0 * k}, std::nullopt});
  c.left_out = {LeftOutBlock::Why::edge_band};
  return c;
}

// A single column beside the array, a third of a row lower, its first core
// lost: a line of the array, named on the array's rows from B.
LatticeCase a_column_beside_the_array_its_first_core_lost() {
  return {"a_column_beside_the_array_its_first_core_lost",
          {block(8, 6, 100, 100),
           named_from(emptied(block(8, 1, 100 + 7 * 40, 100 + 0.3 * 40), {{0, 0}}), 0, 6)},
          {},
          8,
          7,
          {{8, 6}, {7, 1}}};
}

// A single column half a row lower than the array beside it: where its rows
// start cannot be told, so it is left out of the names.
LatticeCase a_column_half_a_row_lower_is_left_out() {
  LatticeCase c{
      "a_column_half_a_row_lower_is_left_out", {block(8, 6, 100, 100)}, {}, 8, 6, {{8, 6}}};
  for (uint32_t r = 1; r < 8; ++r)
    c.extra.push_back({{100 + 7 * 40, 100 + 40.0 * r + 0.5 * 40}, std::nullopt});
  return c;
}

// A 2 x 2 cluster on the array's own lattice two columns left of it: its
// names may continue the array's or not, and the grid says it could not
// tell.
LatticeCase a_cluster_on_the_arrays_lattice() {
  LatticeCase c{
      "a_cluster_on_the_arrays_lattice",
      {named_from(block(2, 2, 200, 300), 0, 0), named_from(block(12, 15, 360, 100), 0, 2)},
      {},
      12,
      17,
      {{2, 2}, {12, 15}}};
  c.on_one_lattice = true;
  return c;
}

// Two blocks a lost column's width apart, the right one a fifth of a row
// lower: every row of it lies that far below the left one's, where a lost
// column in one block leaves its rows running on. Two blocks, told apart.
LatticeCase two_blocks_a_lost_column_apart_a_fifth_of_a_row_down() {
  return {"two_blocks_a_lost_column_apart_a_fifth_of_a_row_down",
          {block(8, 6, 100, 100), named_from(block(8, 6, 100 + 7 * 40, 100 + 0.2 * 40), 0, 6)},
          {},
          8,
          12,
          {{8, 6}, {8, 6}}};
}

// A narrow block bent a third of a step with its fourth column lost: its rows
// run on across the gap as they curve, so it is one block.
LatticeCase bent_narrow_block_its_fourth_column_lost() {
  std::vector<std::pair<uint32_t, uint32_t>> empty;
  for (uint32_t r = 0; r < 3; ++r) empty.push_back({r, 3});
  return {"bent_narrow_block_its_fourth_column_lost",
          {emptied(with(block(3, 13, 100, 300), 1, 0, 0.35), empty)},
          {},
          3,
          13,
          {{3, 13}}};
}

INSTANTIATE_TEST_SUITE_P(
    Lattices, LatticeCases,
    ::testing::Values(
        straight(),
        LatticeCase{"turned_12_degrees_and_sheared",
                    {emptied(with(block(11, 10, 300, 100), 12, 0.08, 0), {{3, 4}, {7, 0}})},
                    {},
                    11,
                    10,
                    {{11, 10}}},
        LatticeCase{"bent_half_a_step",
                    {emptied(with(block(10, 14, 100, 100), 2, 0, 0.5), {{0, 13}, {4, 4}})},
                    {},
                    10,
                    14,
                    {{10, 14}}},
        LatticeCase{"three_blocks_side_by_side_the_middle_half_a_row_down",
                    {block(13, 8, 60, 50), named_from(block(13, 8, 60 + 9.8 * 40, 70), 0, 8),
                     named_from(emptied(block(13, 6, 60 + 19.5 * 40, 50), {{0, 0}}), 0, 16)},
                    {},
                    13,
                    22,
                    {{13, 8}, {13, 8}, {13, 6}}},
        LatticeCase{"two_blocks_stacked",
                    {block(5, 9, 100, 100), named_from(block(4, 9, 110, 100 + 6.8 * 40), 5, 0)},
                    {},
                    9,
                    9,
                    {{5, 9}, {4, 9}}},
        LatticeCase{"a_2_x_2_cluster_beside_the_array",
                    {named_from(block(2, 2, 60, 500), 0, 0),
                     named_from(with(block(12, 15, 60 + 3.9 * 40, 80), 1.5, 0, 0), 0, 2)},
                    {},
                    12,
                    17,
                    {{2, 2}, {12, 15}}},
        LatticeCase{"the_middle_column_empty", empty_middle_column(), {}, 2, 3, {{2, 3}}}, debris(),
        glass_edge(), ten_in_a_row_the_fourth_lost(), lost_lines_in_a_narrow_part(),
        patches_at_half_the_step(), band_along_the_right_edge(), a_cluster_on_the_arrays_lattice(),
        two_blocks_a_lost_column_apart_a_fifth_of_a_row_down(),
        patches_half_a_step_apart_beside_the_last_column(),
        a_column_beside_the_array_its_first_core_lost(), a_column_half_a_row_lower_is_left_out(),
        bent_narrow_block_its_fourth_column_lost()),
    [](const ::testing::TestParamInfo<LatticeCase>& c) { return c.param.name; });

// Specks at the array's own step, each a tenth of a core's area (dust, a
// pen line's dots): no block of the array, where the cores' areas are known.
TEST(LatticeGrid, ABlockOfCoresFarSmallerThanTheArraysIsLeftOut) {
  std::vector<Position> points;
  std::vector<uint32_t> areas;
  for (uint32_t r = 0; r < 8; ++r) {
    for (uint32_t c = 0; c < 8; ++c) points.push_back({400 + 40.0 * c, 400 + 40.0 * r});
  }
  areas.assign(points.size(), 500);
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 3; ++c) points.push_back({100 + 40.0 * c, 100 + 40.0 * r});
  }
  areas.resize(points.size(), 50);
  const GridLayout layout = lattice_grid(points, 0, Frame{2000, 2000, 1}, {}, areas);
  ASSERT_EQ(layout.blocks.size(), 1u);
  EXPECT_EQ(layout.rows(), 8u);
  EXPECT_EQ(layout.columns(), 8u);
  ASSERT_EQ(layout.left_out.size(), 1u);
  EXPECT_EQ(layout.left_out[0].why, LeftOutBlock::Why::unlike_cores);
  EXPECT_NEAR(layout.left_out[0].core_area_ratio, 0.1, 1e-9);
  EXPECT_EQ(layout.unplaced.size(), 9u);
  // Without their areas the specks are a 3 x 3 block of the array.
  EXPECT_EQ(lattice_grid(points, 0, Frame{2000, 2000, 1}).blocks.size(), 2u);
}

TEST(LatticeGrid, OneCoreIsAOneByOneGridAndNoCoreCannotBeProcessed) {
  const GridLayout one = lattice_grid({{50, 60}}, 0, Frame{100, 100, 1});
  ASSERT_EQ(one.rows(), 1u);
  ASSERT_EQ(one.columns(), 1u);
  EXPECT_EQ(one.detected[0][0], (Point{50, 60}));
  EXPECT_THROW(lattice_grid({}, 0, Frame{100, 100, 1}), FailureStop);
}

}  // namespace
}  // namespace tmacut
