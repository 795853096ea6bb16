#include "map/slide_verdict.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "common/median.hpp"
#include "common/point_index.hpp"

namespace tmacut {

namespace {

constexpr std::array<std::pair<CheckReason, std::string_view>, 17> kCodes = {{
    {CheckReason::many_estimated, "many_estimated"},
    {CheckReason::overlapping_cells, "overlapping_cells"},
    {CheckReason::estimated_on_core, "estimated_on_core"},
    {CheckReason::thin_rows, "thin_rows"},
    {CheckReason::cores_off_grid, "cores_off_grid"},
    {CheckReason::reference_poor, "reference_poor"},
    {CheckReason::reference_ambiguous, "reference_ambiguous"},
    {CheckReason::grid_not_this_slide, "grid_not_this_slide"},
    {CheckReason::tiny_grid, "tiny_grid"},
    {CheckReason::block_left_out, "block_left_out"},
    {CheckReason::edge_band, "edge_band"},
    {CheckReason::blocks_on_one_lattice, "blocks_on_one_lattice"},
    {CheckReason::skewed_block, "skewed_block"},
    {CheckReason::irregular_neighbours, "irregular_neighbours"},
    {CheckReason::array_map_misfit, "array_map_misfit"},
    {CheckReason::reference_empty_places, "reference_empty_places"},
    {CheckReason::reference_unavailable, "reference_unavailable"},
}};

// More than this share of the places estimated asks for a look. A quarter
// flags arrays that are sparse by their plan (ABC_104: 83 of 195 places
// empty, every core named right); a grid gone astray estimates more places
// than it finds cores.
constexpr double kManyEstimated = 0.5;
// Two squares sharing more than this share of one's area hold one piece of
// tissue under two names.
constexpr double kOverlapShare = 0.5;
// An estimated place whose centre lies within this share of its side of a
// core found is estimated on tissue the detection found.
constexpr double kOnCoreShare = 0.35;
// A line of at most this many cores, where the typical line holds at least
// kFullLine, is thin.
constexpr size_t kThinLine = 2, kFullLine = 6;
// A core that fits no place is a piece of a placed core when it lies within
// this share of a cell's side of that cell's centre (the pieces of the
// labelled slides' torn cores lie up to 0.76 sides away, their debris 1.3
// sides and more); more than kOffGridShare of the cores found clear of every
// cell ask for a look (the labelled slides' debris and smudges: at most 2 %).
constexpr double kPieceReach = 0.85;
constexpr double kOffGridShare = 0.05;
// A given grid's place that holds a core but whose circle holds less than
// kBarePlace tissue is bare; more than kBareShare of them bare: another
// slide's grid.
constexpr double kBarePlace = 0.25, kBareShare = 1.0 / 3;
// More than this share of a reference's matched cores (and more than
// kEmptyPlacesLeast) on places the reference holds empty: the fit names
// cores by places where the reference has none.
constexpr double kEmptyPlacesShare = 0.1;
constexpr size_t kEmptyPlacesLeast = 2;
// Neighbouring cores whose step is this share of a step or more off their
// block's step are named irregularly; this many such pairs ask for a look.
constexpr double kIrregularStep = 0.55;
constexpr size_t kIrregularPairs = 2;
// A block's rows and columns this far from square, in degrees: real blocks
// lie within 5 (158869's displaced 9 x 6 strip 4.9), a shear of 0.08 steps a
// row 4.6.
constexpr double kSkewDegrees = 9;
constexpr uint32_t kSkewLines = 3;
// A grid of fewer places than this amid this many times more tissue patches
// is far smaller than the tissue.
constexpr size_t kTinyGrid = 4, kTinyGridPatches = 10;

// Whether any two cells' squares overlap by more than kOverlapShare of the
// smaller one: squares swept left to right.
bool cells_overlap(const std::vector<CellRecord>& cells) {
  std::vector<const CellSquare*> by_left;
  for (const CellRecord& cell : cells) by_left.push_back(&cell.square);
  std::sort(by_left.begin(), by_left.end(), [](const CellSquare* a, const CellSquare* b) {
    return a->left != b->left ? a->left < b->left : a->top < b->top;
  });
  for (size_t i = 0; i < by_left.size(); ++i) {
    const CellSquare& a = *by_left[i];
    for (size_t j = i + 1; j < by_left.size() && by_left[j]->left < a.left + a.side; ++j) {
      const CellSquare& b = *by_left[j];
      const int64_t width = std::min(a.left + a.side, b.left + b.side) - b.left;
      const int64_t height = std::min(a.top + a.side, b.top + b.side) - std::max(a.top, b.top);
      if (width <= 0 || height <= 0) continue;
      const double smaller = static_cast<double>(std::min(a.side, b.side));
      if (static_cast<double>(width) * static_cast<double>(height) >
          kOverlapShare * smaller * smaller)
        return true;
    }
  }
  return false;
}

// Whether an estimated place lies on a core the detection found: the grid
// put a place where it found a core and gave that core no place. The cores
// are indexed by cells of the widest cell's side, so that each place looks
// at its neighbours only.
bool estimated_on_core(const SlideMap& map) {
  if (!map.found) return false;
  const int64_t divisor = map.found->frame.divisor;
  int64_t widest = 0;
  for (const CellRecord& cell : map.layout.cells)
    widest = std::max<int64_t>(widest, cell.square.side);
  if (widest == 0) return false;
  std::vector<Position> cores;
  for (const Point& core : map.found->cores.centres)
    cores.push_back({static_cast<double>(core.x * divisor), static_cast<double>(core.y * divisor)});
  const PointIndex index(cores, static_cast<double>(widest));
  for (const CellRecord& cell : map.layout.cells) {
    if (!cell.estimated) continue;
    bool on_core = false;
    index.near({cell.centre.x, cell.centre.y}, [&](size_t k) {
      on_core = on_core || std::hypot(cores[k].x - cell.centre.x, cores[k].y - cell.centre.y) <
                               kOnCoreShare * cell.square.side;
    });
    if (on_core) return true;
  }
  return false;
}

// Whether a row or column of a found grid holds one or two detected cores
// where its lines typically hold six or more.
bool has_thin_line(const SlideMap& map) {
  std::map<uint32_t, size_t> in_row, in_column;
  for (const CellRecord& cell : map.layout.cells) {
    if (cell.estimated) continue;
    ++in_row[cell.row], ++in_column[cell.column];
  }
  for (const std::map<uint32_t, size_t>* lines : {&in_row, &in_column}) {
    std::vector<size_t> counts;
    for (const auto& [line, count] : *lines) counts.push_back(count);
    if (counts.size() < 3) continue;
    if (median(counts) < kFullLine) continue;
    for (const auto& [line, count] : *lines)
      if (count <= kThinLine) return true;
  }
  return false;
}

// Whether more than kOffGridShare of the cores found lie on no place and
// clear of every cell: not pieces of a placed core beside it (a torn core
// is found twice), but tissue the grid does not name.
bool cores_off_grid(const SlideMap& map) {
  if (!map.found) return false;
  std::vector<Point> unplaced = map.layout.cores_unplaced;
  if (map.origin.fit)
    for (const size_t core : map.origin.fit->unplaced_cores)
      unplaced.push_back(map.found->cores.centres[core]);
  const int64_t divisor = map.found->frame.divisor;
  size_t clear = 0;
  for (const Point& core : unplaced) {
    const int64_t x = core.x * divisor, y = core.y * divisor;
    clear +=
        std::none_of(map.layout.cells.begin(), map.layout.cells.end(), [&](const CellRecord& c) {
          return std::hypot(c.centre.x - static_cast<double>(x),
                            c.centre.y - static_cast<double>(y)) < kPieceReach * c.square.side;
        });
  }
  return static_cast<double>(clear) >
         kOffGridShare * static_cast<double>(map.found->cores.centres.size());
}

// How many pairs of neighbouring detected cores of a lattice's block lie
// farther than kIrregularStep of a step from the block's step between them:
// a core named a row or a column over from its neighbours (a column of a
// narrow bent block walked one row up) leaves a step of one and a half or
// more between names one apart.
size_t irregular_neighbours(const SlideMap& map) {
  if (map.layout.kind != LayoutKind::lattice || !map.found) return 0;
  const double divisor = map.found->frame.divisor;
  std::map<std::pair<uint32_t, uint32_t>, const CellRecord*> at;
  for (const CellRecord& cell : map.layout.cells)
    if (!cell.estimated) at[{cell.row, cell.column}] = &cell;
  size_t irregular = 0;
  for (const GridBlock& block : map.layout.blocks) {
    const double steps[2][2] = {{block.column_step_x * divisor, block.column_step_y * divisor},
                                {block.row_step_x * divisor, block.row_step_y * divisor}};
    for (uint32_t r = block.first_row; r < block.first_row + block.rows; ++r) {
      for (uint32_t c = block.first_column; c < block.first_column + block.columns; ++c) {
        const auto here = at.find({r, c});
        if (here == at.end()) continue;
        for (const int down : {0, 1}) {
          if ((down ? r + 1 - block.first_row : c + 1 - block.first_column) >=
              (down ? block.rows : block.columns))
            continue;
          const auto next = at.find({r + down, c + 1 - down});
          if (next == at.end()) continue;
          const double dx = next->second->centre.x - here->second->centre.x - steps[down][0];
          const double dy = next->second->centre.y - here->second->centre.y - steps[down][1];
          irregular +=
              std::hypot(dx, dy) > kIrregularStep * std::hypot(steps[down][0], steps[down][1]);
        }
      }
    }
  }
  return irregular;
}

// Whether a block of at least kSkewLines rows and columns has rows and
// columns further than kSkewDegrees from square: a walk that named part of a
// narrow bent block a row over measures its steps askew (13 degrees), where
// real blocks lie within 5 of square.
bool skewed_block(const SlideMap& map) {
  for (const GridBlock& block : map.layout.blocks) {
    if (block.rows < kSkewLines || block.columns < kSkewLines) continue;
    const double between = std::atan2(block.row_step_y, block.row_step_x) -
                           std::atan2(block.column_step_y, block.column_step_x);
    const double degrees = std::remainder(between * 180 / std::numbers::pi, 360.0);
    if (std::abs(std::abs(degrees) - 90) > kSkewDegrees) return true;
  }
  return false;
}

}  // namespace

std::string_view check_reason_code(CheckReason reason) {
  for (const auto& [r, code] : kCodes)
    if (r == reason) return code;
  return "";
}

std::optional<CheckReason> check_reason_of_code(std::string_view code) {
  for (const auto& [reason, c] : kCodes)
    if (c == code) return reason;
  return std::nullopt;
}

std::vector<CheckReason> check_reasons(const SlideMap& map) {
  std::vector<CheckReason> reasons;
  if (!map.processed() || map.layout.cells.empty()) return reasons;
  const size_t estimated =
      static_cast<size_t>(std::count_if(map.layout.cells.begin(), map.layout.cells.end(),
                                        [](const CellRecord& cell) { return cell.estimated; }));
  const bool given = map.origin.from == GridSource::given;
  if (!given && static_cast<double>(estimated) >
                    kManyEstimated * static_cast<double>(map.layout.cells.size()))
    reasons.push_back(CheckReason::many_estimated);
  if (cells_overlap(map.layout.cells)) reasons.push_back(CheckReason::overlapping_cells);
  // A lattice keeps its estimates clear of the cores it found (and the
  // pieces of torn cores beside them): only the specified walk's and a
  // reference's are looked at.
  const bool lattice = map.layout.kind == LayoutKind::lattice;
  if (!given && !lattice && estimated_on_core(map))
    reasons.push_back(CheckReason::estimated_on_core);
  // A lattice's loose edge lines are trimmed as it is walked: only the
  // specified walk's rows and columns are looked at for thin ones.
  if (map.layout.kind == LayoutKind::walk && has_thin_line(map))
    reasons.push_back(CheckReason::thin_rows);
  if (cores_off_grid(map)) reasons.push_back(CheckReason::cores_off_grid);
  if (map.origin.fit_poor) reasons.push_back(CheckReason::reference_poor);
  if (map.origin.fit && map.origin.fit->ambiguous)
    reasons.push_back(CheckReason::reference_ambiguous);
  if (given) {
    // The places the grid says hold a core, and those of them whose circle
    // holds little tissue: few on the slide the grid was drawn on (158867's
    // own grid: 3 %), most on another slide (its grid on ABC_098: 60 %).
    size_t present = 0, bare = 0;
    for (const CellRecord& cell : map.layout.cells) {
      if (cell.estimated) continue;
      ++present;
      bare += cell.tissue < kBarePlace;
    }
    // Or the grid is one tmacut-map wrote for another slide.
    const bool written_for_another =
        !map.origin.written_for.empty() && map.origin.written_for != map.stem;
    if (written_for_another ||
        (present > 0 && static_cast<double>(bare) > kBareShare * static_cast<double>(present)))
      reasons.push_back(CheckReason::grid_not_this_slide);
  }
  if (map.layout.cells.size() < kTinyGrid &&
      map.sketch.regions.size() >= kTinyGridPatches * map.layout.cells.size())
    reasons.push_back(CheckReason::tiny_grid);
  // What a lattice left out of the naming: a person decides whether it was
  // tissue of the array.
  // as the grid's stage raised them.
  const auto warned = [&](WarningCode code) {
    return std::any_of(map.warnings.begin(), map.warnings.end(),
                       [&](const MapWarning& warning) { return warning.code == code; });
  };
  if (warned(WarningCode::group_left_out)) reasons.push_back(CheckReason::block_left_out);
  if (warned(WarningCode::band_left_out)) reasons.push_back(CheckReason::edge_band);
  if (warned(WarningCode::blocks_on_one_lattice))
    reasons.push_back(CheckReason::blocks_on_one_lattice);
  if (skewed_block(map)) reasons.push_back(CheckReason::skewed_block);
  if (irregular_neighbours(map) >= kIrregularPairs)
    reasons.push_back(CheckReason::irregular_neighbours);
  if (map.array_map_misfit) reasons.push_back(CheckReason::array_map_misfit);
  if (map.origin.fit && map.origin.cores_on_empty_places > kEmptyPlacesLeast &&
      static_cast<double>(map.origin.cores_on_empty_places) >
          kEmptyPlacesShare * static_cast<double>(map.origin.fit->matched))
    reasons.push_back(CheckReason::reference_empty_places);
  if (map.origin.reference_unavailable) reasons.push_back(CheckReason::reference_unavailable);
  return reasons;
}

}  // namespace tmacut
