#include "grid/lattice/lattice_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <queue>
#include <set>
#include <utility>

#include "common/failure.hpp"
#include "common/median.hpp"
#include "common/point_index.hpp"
#include "grid/lattice_step.hpp"

namespace tmacut {

namespace {

// A lattice's two steps: from one column to the next along a row, and from
// one row to the next down a column.
struct Steps {
  Position column, row;
};

// A displacement in steps of a lattice.
struct Offset {
  double columns = 0, rows = 0;
  double length() const { return std::sqrt(columns * columns + rows * rows); }
};

Offset in_steps(const Steps& steps, Position d) {
  const double det = steps.column.x * steps.row.y - steps.column.y * steps.row.x;
  if (!(std::abs(det) > 1e-9)) return {std::numeric_limits<double>::infinity(), 0};
  return {(d.x * steps.row.y - d.y * steps.row.x) / det,
          (steps.column.x * d.y - steps.column.y * d.x) / det};
}

Position at_offset(const Steps& steps, double columns, double rows) {
  return columns * steps.column + rows * steps.row;
}

// For every core, the other cores within `radius`, nearest first.
std::vector<std::vector<size_t>> neighbours_within(const std::vector<Position>& points,
                                                   double radius) {
  // Cells a little wider than the radius, so that no rounding of a point's
  // cell loses a neighbour at the radius itself.
  const PointIndex index(points, radius * 1.001);
  std::vector<std::vector<size_t>> lists(points.size());
  std::vector<std::pair<double, size_t>> near;
  for (size_t i = 0; i < points.size(); ++i) {
    near.clear();
    index.near(points[i], [&](size_t j) {
      if (j == i) return;
      const double d = length(points[j] - points[i]);
      if (d <= radius) near.push_back({d, j});
    });
    std::sort(near.begin(), near.end());
    for (const auto& [distance, j] : near) lists[i].push_back(j);
  }
  return lists;
}

// The steps of the lattice the cores `members` lie on, from each core's
// nearest neighbour along a row and down a column; `fallback` where too few
// neighbours show a direction.
Steps measure_steps(const std::vector<Position>& points, const std::vector<size_t>& members,
                    const std::vector<size_t>& group, size_t group_id,
                    const std::vector<std::vector<size_t>>& neighbours, double spacing,
                    const Steps& fallback, const LatticeParameters& parameters) {
  const double cone = std::tan(parameters.step_cone_degrees * std::numbers::pi / 180.0);
  // Each core's nearest neighbour along a row and down a column within
  // `reach` steps, as a vector of one step (a neighbour two steps away across
  // a lost row or column counts half).
  const auto nearest_steps = [&](double reach, bool along_row) -> std::optional<Position> {
    std::vector<double> xs, ys;
    for (const size_t i : members) {
      for (const size_t j : neighbours[i]) {
        if (group[j] != group_id) continue;
        const Position d = points[j] - points[i];
        const double l = length(d);
        if (l > reach * spacing) break;
        const bool in_cone = along_row ? d.x > 0 && std::abs(d.y) < cone * d.x
                                       : d.y > 0 && std::abs(d.x) < cone * d.y;
        if (!in_cone) continue;
        const double steps = std::max(1.0, std::round(l / spacing));
        xs.push_back(d.x / steps), ys.push_back(d.y / steps);
        break;
      }
    }
    if (xs.size() < 2) return std::nullopt;
    return Position{median(xs), median(ys)};
  };
  std::optional<Position> column = nearest_steps(1.5, true), row = nearest_steps(1.5, false);
  if (!column) column = nearest_steps(parameters.reach, true);
  if (!row) row = nearest_steps(parameters.reach, false);
  if (!column && !row) return fallback;
  if (!column) column = Position{row->y, -row->x};
  if (!row) row = Position{-column->y, column->x};
  // Once more, each core's neighbour nearest a step away.
  Steps steps{*column, *row};
  std::vector<double> cx2, cy2, rx2, ry2;
  for (const size_t i : members) {
    std::optional<Position> right, down;
    double right_error = 0.3 * length(steps.column), down_error = 0.3 * length(steps.row);
    for (const size_t j : neighbours[i]) {
      if (group[j] != group_id) continue;
      const Position d = points[j] - points[i];
      const double along_row = length(d - steps.column), along_column = length(d - steps.row);
      if (along_row < right_error) right = d, right_error = along_row;
      if (along_column < down_error) down = d, down_error = along_column;
    }
    if (right) cx2.push_back(right->x), cy2.push_back(right->y);
    if (down) rx2.push_back(down->x), ry2.push_back(down->y);
  }
  if (cx2.size() >= 2) steps.column = Position{median(cx2), median(cy2)};
  if (rx2.size() >= 2) steps.row = Position{median(rx2), median(ry2)};
  return steps;
}

// Union-find over the cores.
struct Groups {
  std::vector<size_t> parent;
  explicit Groups(size_t n) : parent(n) {
    for (size_t i = 0; i < n; ++i) parent[i] = i;
  }
  size_t root(size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(size_t a, size_t b) {
    a = root(a), b = root(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// Each core's group, numbered from 0 in order of their first core.
std::vector<size_t> group_numbers(Groups& groups, size_t& count) {
  std::vector<size_t> number(groups.parent.size(), SIZE_MAX),
      of_root(groups.parent.size(), SIZE_MAX);
  count = 0;
  for (size_t i = 0; i < groups.parent.size(); ++i) {
    const size_t r = groups.root(i);
    if (of_root[r] == SIZE_MAX) of_root[r] = count++;
    number[i] = of_root[r];
  }
  return number;
}

// How many rows and columns each group's cores span on its own lattice.
std::vector<Offset> group_spans(const std::vector<Position>& points,
                                const std::vector<size_t>& group, size_t count,
                                const std::vector<Steps>& steps) {
  std::vector<std::optional<size_t>> first(count);
  std::vector<Offset> low(count), high(count);
  for (size_t i = 0; i < points.size(); ++i) {
    const size_t g = group[i];
    if (!first[g]) first[g] = i;
    const Offset o = in_steps(steps[g], points[i] - points[*first[g]]);
    low[g] = {std::min(low[g].columns, o.columns), std::min(low[g].rows, o.rows)};
    high[g] = {std::max(high[g].columns, o.columns), std::max(high[g].rows, o.rows)};
  }
  std::vector<Offset> spans(count);
  for (size_t g = 0; g < count; ++g)
    spans[g] = {std::round(high[g].columns - low[g].columns) + 1,
                std::round(high[g].rows - low[g].rows) + 1};
  return spans;
}

// One block being walked: its cores' places and each placed core's own steps.
struct Walk {
  std::vector<size_t> members;
  Steps steps;
  std::map<std::pair<long, long>, size_t> core_at;  // (row, column) -> core
};

struct Placed {
  long row = 0, column = 0;
  Steps steps;
  double misfit = 0;  // how far from whole steps it lay, in steps
};

// Drops the cores of an edge row or column that holds far fewer cores than
// the block's lines do, when an empty row or column parts it from the block
// or its cores lie off the lattice by more than `loose_fit`: debris a step or
// two beyond the array, not a line of cores. A few cores beyond the edge that
// sit on the lattice stay.
void trim_edges(Walk& walk, std::vector<std::optional<Placed>>& placed, double loose_fit) {
  for (bool trimmed = true; trimmed && !walk.core_at.empty();) {
    trimmed = false;
    for (const bool rows : {true, false}) {
      std::map<long, std::vector<size_t>> lines;
      std::set<long> across;
      for (const auto& [place, core] : walk.core_at) {
        lines[rows ? place.first : place.second].push_back(core);
        across.insert(rows ? place.second : place.first);
      }
      // A single column's rows each hold its one core: none is debris by
      // its count, and a lost core parts none from it.
      if (lines.size() < 2 || across.size() < 2) continue;
      std::vector<double> counts;
      for (const auto& [line, cores] : lines) counts.push_back(static_cast<double>(cores.size()));
      const double few = std::max(1.0, 0.25 * median(counts));
      for (const bool from_start : {true, false}) {
        const auto edge = from_start ? lines.begin() : std::prev(lines.end());
        if (trimmed || static_cast<double>(edge->second.size()) > few) continue;
        const bool detached = lines.count(edge->first + (from_start ? 1 : -1)) == 0;
        bool loose = false;
        for (const size_t core : edge->second) loose = loose || placed[core]->misfit > loose_fit;
        if (!detached && !loose) continue;
        for (const size_t core : edge->second) {
          walk.core_at.erase({placed[core]->row, placed[core]->column});
          placed[core].reset();
        }
        trimmed = true;
      }
    }
  }
}

// The seed of a block's walk: the core with the most neighbours one step
// away, then the one nearest the block's middle.
size_t walk_seed(const std::vector<Position>& points,
                 const std::vector<std::vector<size_t>>& neighbours,
                 const std::vector<size_t>& group, size_t group_id, const Walk& walk) {
  Position middle;
  for (const size_t i : walk.members) middle = middle + points[i];
  middle = (1.0 / static_cast<double>(walk.members.size())) * middle;
  size_t seed = walk.members.front();
  int best_count = -1;
  double best_distance = 0;
  for (const size_t i : walk.members) {
    int count = 0;
    for (const size_t j : neighbours[i]) {
      if (group[j] != group_id) continue;
      const Offset o = in_steps(walk.steps, points[j] - points[i]);
      const double dc = std::abs(o.columns), dr = std::abs(o.rows);
      if ((std::abs(dc - 1) < 0.25 && dr < 0.25) || (std::abs(dr - 1) < 0.25 && dc < 0.25)) ++count;
    }
    const double distance = length(points[i] - middle);
    if (count > best_count || (count == best_count && distance < best_distance))
      seed = i, best_count = count, best_distance = distance;
  }
  return seed;
}

// Core i placed at (row, column) of the walk, with the steps of its placed
// neighbours one step away (else those it inherited).
void place_core(const std::vector<Position>& points, Walk& walk,
                std::vector<std::optional<Placed>>& placed, size_t i, long row, long column,
                const Steps& inherited, double misfit) {
  Placed p{row, column, inherited, misfit};
  Position column_sum, row_sum;
  int columns = 0, rows = 0;
  for (const long d : {-1L, 1L}) {
    if (auto it = walk.core_at.find({row, column + d}); it != walk.core_at.end())
      column_sum = column_sum + static_cast<double>(d) * (points[it->second] - points[i]),
      ++columns;
    if (auto it = walk.core_at.find({row + d, column}); it != walk.core_at.end())
      row_sum = row_sum + static_cast<double>(d) * (points[it->second] - points[i]), ++rows;
  }
  if (columns > 0) p.steps.column = (1.0 / columns) * column_sum;
  if (rows > 0) p.steps.row = (1.0 / rows) * row_sum;
  placed[i] = p;
  walk.core_at[{row, column}] = i;
}

// Where the placed neighbours' lattices put a core: its row and column, how
// far that lies from whole steps, and the steps of the nearest placed core.
struct PlaceEstimate {
  double row = 0, column = 0, misfit = 0;
  const Steps* steps = nullptr;
};

// Core j's place by the block's placed cores within reach, the nearest
// weighing most; none when no placed core is within reach.
std::optional<PlaceEstimate> estimate_place(const std::vector<Position>& points,
                                            const std::vector<std::vector<size_t>>& neighbours,
                                            const std::vector<size_t>& group, size_t group_id,
                                            const Walk& walk,
                                            const std::vector<std::optional<Placed>>& placed,
                                            const LatticeParameters& parameters, size_t j) {
  double sum_row = 0, sum_column = 0, sum_weight = 0, heaviest = 0;
  const Steps* inherited = &walk.steps;
  for (const size_t i : neighbours[j]) {
    if (!placed[i] || group[i] != group_id) continue;
    const Offset o = in_steps(placed[i]->steps, points[j] - points[i]);
    const double d = o.length();
    if (!(d <= parameters.reach) || d == 0) continue;
    const double weight = 1.0 / (d * d * d * d);
    sum_row += weight * (static_cast<double>(placed[i]->row) + o.rows);
    sum_column += weight * (static_cast<double>(placed[i]->column) + o.columns);
    sum_weight += weight;
    if (weight > heaviest) heaviest = weight, inherited = &placed[i]->steps;
  }
  if (sum_weight == 0) return std::nullopt;
  PlaceEstimate e{sum_row / sum_weight, sum_column / sum_weight, 0, inherited};
  e.misfit =
      std::max(std::abs(e.row - std::round(e.row)), std::abs(e.column - std::round(e.column)));
  return e;
}

// Walks the block's rows and columns from a core with full neighbours, each
// core placed where its placed neighbours' lattices put it.
void walk_block(const std::vector<Position>& points,
                const std::vector<std::vector<size_t>>& neighbours,
                const std::vector<size_t>& group, size_t group_id, Walk& walk,
                std::vector<std::optional<Placed>>& placed, const LatticeParameters& parameters) {
  const auto is_member = [&](size_t j) { return group[j] == group_id; };
  const auto estimate = [&](size_t j) {
    return estimate_place(points, neighbours, group, group_id, walk, placed, parameters, j);
  };
  // The walk grows best first: the core that lies nearest to whole steps of
  // its placed neighbours is placed next, so debris beside a core and a core
  // pushed aside are placed last, when their neighbours are known.
  using Candidate = std::pair<double, size_t>;
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
  const auto push_neighbours = [&](size_t i) {
    for (const size_t j : neighbours[i]) {
      if (!is_member(j) || placed[j]) continue;
      if (!(in_steps(placed[i]->steps, points[j] - points[i]).length() <= parameters.reach))
        continue;
      if (const std::optional<PlaceEstimate> e = estimate(j);
          e && e->misfit <= parameters.place_fit)
        queue.push({e->misfit, j});
    }
  };
  const size_t seed = walk_seed(points, neighbours, group, group_id, walk);
  place_core(points, walk, placed, seed, 0, 0, walk.steps, 0);
  push_neighbours(seed);
  while (!queue.empty()) {
    const auto [key, j] = queue.top();
    queue.pop();
    if (placed[j]) continue;
    const std::optional<PlaceEstimate> e = estimate(j);
    if (!e || e->misfit > parameters.place_fit) continue;
    // Placed neighbours came since it was queued, and it fits worse now:
    // it waits its turn again.
    if (e->misfit > key) {
      queue.push({e->misfit, j});
      continue;
    }
    const long r = static_cast<long>(std::round(e->row)),
               c = static_cast<long>(std::round(e->column));
    // Copied first: the core they came from may be the one displaced below.
    const Steps inherited = *e->steps;
    // Two cores on one place (a core broken in two, debris beside a core):
    // the one nearer the place keeps it.
    if (auto it = walk.core_at.find({r, c}); it != walk.core_at.end()) {
      if (!(e->misfit < placed[it->second]->misfit)) continue;
      placed[it->second].reset();
      walk.core_at.erase(it);
    }
    place_core(points, walk, placed, j, r, c, inherited, e->misfit);
    push_neighbours(j);
  }
  trim_edges(walk, placed, parameters.edge_fit);
}

// Strips from a walked block an outer row or column that is a band along
// the image's edge taken for a line of cores: every core of it within
// `band_strip_reach` steps of the edge it faces, and most of them crowded
// along the line by other patches about half a step away (the glass's edge
// seen as patches closer than cores lie; the pieces of a fragmented core lie
// about it every way). Each line stripped is listed in `left_out`, its cores
// unplaced; the lines behind it are looked at again.
void strip_edge_bands(const std::vector<Position>& points,
                      const std::vector<std::vector<size_t>>& near, const Frame& frame,
                      const LatticeParameters& parameters, Walk& walk,
                      std::vector<std::optional<Placed>>& placed,
                      std::vector<LeftOutBlock>& left_out) {
  const double step = std::min(length(walk.steps.column), length(walk.steps.row));
  const double reach = parameters.band_strip_reach * step;
  for (bool stripped = true; stripped && !walk.core_at.empty();) {
    stripped = false;
    for (const LeftOutBlock::Edge edge : {LeftOutBlock::Edge::left, LeftOutBlock::Edge::right,
                                          LeftOutBlock::Edge::top, LeftOutBlock::Edge::bottom}) {
      const bool columns = edge == LeftOutBlock::Edge::left || edge == LeftOutBlock::Edge::right;
      const bool first = edge == LeftOutBlock::Edge::left || edge == LeftOutBlock::Edge::top;
      std::map<long, std::vector<size_t>> lines;
      for (const auto& [place, core] : walk.core_at)
        lines[columns ? place.second : place.first].push_back(core);
      if (lines.size() < 3) continue;
      const std::vector<size_t>& line = first ? lines.begin()->second : lines.rbegin()->second;
      size_t crowded = 0;
      bool along = true;
      for (const size_t core : line) {
        const Position p = points[core];
        const double apart = edge == LeftOutBlock::Edge::left    ? p.x
                             : edge == LeftOutBlock::Edge::right ? frame.width - 1 - p.x
                             : edge == LeftOutBlock::Edge::top   ? p.y
                                                                 : frame.height - 1 - p.y;
        along = along && apart < reach;
        crowded += std::any_of(near[core].begin(), near[core].end(), [&](size_t j) {
          const Offset o = in_steps(walk.steps, points[j] - p);
          const double on = std::abs(columns ? o.rows : o.columns);
          const double off = std::abs(columns ? o.columns : o.rows);
          return on > 1 - parameters.band_crowding && on < parameters.band_crowding && off < 0.3;
        });
      }
      if (!along || line.size() < 2 || 2 * crowded < line.size() + 1) continue;
      LeftOutBlock out;
      out.why = LeftOutBlock::Why::edge_band;
      out.edge = edge;
      out.rows = columns ? static_cast<uint32_t>(line.size()) : 1;
      out.columns = columns ? 1 : static_cast<uint32_t>(line.size());
      out.cores = line.size();
      const auto pixel = [&](size_t core) {
        return Point{static_cast<uint32_t>(std::max(0.0, std::round(points[core].x))),
                     static_cast<uint32_t>(std::max(0.0, std::round(points[core].y)))};
      };
      out.low = out.high = pixel(line.front());
      for (const size_t core : line) {
        const Point p = pixel(core);
        out.low = {std::min(out.low.x, p.x), std::min(out.low.y, p.y)};
        out.high = {std::max(out.high.x, p.x), std::max(out.high.y, p.y)};
        walk.core_at.erase({placed[core]->row, placed[core]->column});
        placed[core].reset();
      }
      left_out.push_back(out);
      stripped = true;
      break;
    }
  }
}

// Where an empty place of a walked block lies: where the lattices of its
// four nearest placed cores (by place) put it, the nearest weighing most.
Position empty_place(const std::vector<Position>& points, const Walk& walk,
                     const std::vector<std::optional<Placed>>& placed, long row, long column) {
  // The placed cores nearest by place, from the places in a square around
  // it, grown until it holds four within its half-width: every place that
  // near lies in the square, so they are the four the whole block gives.
  std::vector<std::pair<long, size_t>> nearest;
  const size_t wanted = std::min<size_t>(4, walk.core_at.size());
  long half = 1;
  const long most = static_cast<long>(walk.core_at.size()) + 2;
  for (; half <= most; half *= 2) {
    nearest.clear();
    for (long r = row - half; r <= row + half; ++r) {
      for (auto it = walk.core_at.lower_bound({r, column - half});
           it != walk.core_at.end() && it->first.first == r && it->first.second <= column + half;
           ++it) {
        const long dr = it->first.first - row, dc = it->first.second - column;
        if (dr * dr + dc * dc <= half * half) nearest.push_back({dr * dr + dc * dc, it->second});
      }
    }
    if (nearest.size() >= wanted) break;
  }
  if (half > most) {
    nearest.clear();
    for (const auto& [place, core] : walk.core_at) {
      const long dr = place.first - row, dc = place.second - column;
      nearest.push_back({dr * dr + dc * dc, core});
    }
  }
  const size_t k = std::min<size_t>(4, nearest.size());
  std::partial_sort(nearest.begin(), nearest.begin() + static_cast<ptrdiff_t>(k), nearest.end());
  Position sum;
  double weights = 0;
  for (size_t m = 0; m < k; ++m) {
    const size_t core = nearest[m].second;
    const Placed& p = *placed[core];
    const double weight = 1.0 / static_cast<double>(nearest[m].first);
    sum = sum + weight * (points[core] + at_offset(p.steps, static_cast<double>(column - p.column),
                                                   static_cast<double>(row - p.row)));
    weights += weight;
  }
  return (1.0 / weights) * sum;
}

// A block's extent along and across the slide's mean turn.
struct Extent {
  double left = 0, right = 0, top = 0, bottom = 0;
};

// The cores parted into blocks, and each block's steps.
struct Blocks {
  size_t count = 0;
  bool on_one_lattice = false;  // two pieces on one lattice were left apart
  std::vector<size_t> of_core;
  std::vector<Steps> steps;
  std::vector<std::vector<size_t>> members;
};

void measure_blocks(const std::vector<Position>& points,
                    const std::vector<std::vector<size_t>>& near, double spacing,
                    const Steps& slide_steps, const LatticeParameters& parameters, Blocks& blocks) {
  blocks.members.assign(blocks.count, {});
  for (size_t i = 0; i < points.size(); ++i) blocks.members[blocks.of_core[i]].push_back(i);
  blocks.steps.assign(blocks.count, {});
  for (size_t g = 0; g < blocks.count; ++g)
    blocks.steps[g] = measure_steps(points, blocks.members[g], blocks.of_core, g, near, spacing,
                                    slide_steps, parameters);
}

// The core of `piece` one step from core `i` along `step` (in columns and
// rows of the piece's lattice), if there is one among i's neighbours.
std::optional<size_t> one_step_on(const std::vector<Position>& points,
                                  const std::vector<std::vector<size_t>>& near,
                                  const Blocks& blocks, size_t piece, size_t i, Offset step) {
  for (const size_t k : near[i]) {
    if (blocks.of_core[k] != piece) continue;
    const Offset o = in_steps(blocks.steps[piece], points[k] - points[i]);
    if (std::abs(o.columns - step.columns) < 0.25 && std::abs(o.rows - step.rows) < 0.25) return k;
  }
  return std::nullopt;
}

// How far apart, across the gap's way and in steps of `steps`, the rows (or
// columns) of two pieces meet in the middle of a gap from core i to core j
// straight across it, each run on from its last two cores (where a piece
// has no core one step back from the gap, the other's row runs on to its
// core); none where neither has.
std::optional<double> run_on_across(const std::vector<Position>& points,
                                    const std::vector<std::vector<size_t>>& near,
                                    const Blocks& blocks, const Steps& steps, size_t i, size_t j,
                                    bool lost_column, double along) {
  const Offset o = in_steps(steps, points[j] - points[i]);
  const double way = (lost_column ? o.columns : o.rows) > 0 ? 1 : -1;
  const Offset back = lost_column ? Offset{-way, 0} : Offset{0, -way};
  // Only the cores at the gap's two sides: a core with one of its own piece
  // toward the gap runs its row on across its own.
  if (one_step_on(points, near, blocks, blocks.of_core[i], i, {-back.columns, -back.rows}) ||
      one_step_on(points, near, blocks, blocks.of_core[j], j, back))
    return std::nullopt;
  const std::optional<size_t> before_i =
      one_step_on(points, near, blocks, blocks.of_core[i], i, back);
  const std::optional<size_t> after_j =
      one_step_on(points, near, blocks, blocks.of_core[j], j, {-back.columns, -back.rows});
  if (!before_i && !after_j) return std::nullopt;
  // Both run on to the middle of the gap; a piece one core across (a single
  // column) has no line to run on, and the other's runs on to its core.
  const double to_i = after_j ? along / 2 : 0;
  const double to_j = before_i ? along - to_i : 0;
  const Position from_i = before_i ? points[i] + to_j * (points[i] - points[*before_i]) : points[i];
  const Position from_j = after_j ? points[j] + to_i * (points[j] - points[*after_j]) : points[j];
  const Offset apart = in_steps(steps, from_j - from_i);
  return lost_column ? apart.rows : apart.columns;
}

// What the rows of two pieces do at a gap of whole steps between them, by
// where each run on to (`run_on_across`, one figure a row across the gap):
// they carry on (a bent block that lost a line), they step (two blocks, one
// shifted a share of a row), or the figures are too few or disagree.
enum class GapRunOn { rows_carry_on, rows_step, undecided };

GapRunOn gap_run_on(const std::vector<double>& apart, const LatticeParameters& parameters) {
  if (apart.size() < 3) return GapRunOn::undecided;
  const double middle = median(apart);
  // All rows but a quarter of them, so that one row's jitter decides nothing.
  const auto most = [&](auto test) {
    const auto count = static_cast<size_t>(std::count_if(apart.begin(), apart.end(), test));
    return 4 * count >= 3 * apart.size();
  };
  if (std::abs(middle) < parameters.run_on_fit &&
      most([&](double v) { return std::abs(v) < parameters.gap_fit; }))
    return GapRunOn::rows_carry_on;
  if (std::abs(middle) >= parameters.gap_fit && most([&](double v) { return v * middle > 0; }))
    return GapRunOn::rows_step;
  return GapRunOn::undecided;
}

// The blocks' cores regrouped where pieces lie on one lattice: links from a
// core of one piece to a core of another two or more whole steps away along
// a row or a column of the first's lattice (one or more lines lost between
// them), and how far each lies from whole steps; whether any two pieces were
// joined. A lost column parts two
// pieces of about the same rows (a 2 x 2 cluster beside an array of twelve
// rows is a block of its own), a lost row two of about the same columns;
// pieces on one lattice whose spans differ more are left apart, and said.
// Pieces whose rows meet a gap of whole steps less closely are told apart
// by how their rows run on into it (`gap_run_on`).
bool join_pieces(const std::vector<Position>& points, const std::vector<std::vector<size_t>>& near,
                 const LatticeParameters& parameters, Blocks& blocks) {
  bool joined_any = false;
  blocks.on_one_lattice = false;
  const size_t n = points.size();
  std::map<std::pair<std::pair<size_t, size_t>, bool>, std::vector<double>> gap_links, gap_widths,
      run_ons;
  for (size_t i = 0; i < n; ++i) {
    for (const size_t j : near[i]) {
      const size_t a = blocks.of_core[i], b = blocks.of_core[j];
      if (a == b) continue;
      // In the larger piece's lattice: a small piece's steps are measured
      // on few cores, and a link spans two or three of them.
      const size_t larger = blocks.members[a].size() >= blocks.members[b].size() ? a : b;
      const Offset o = in_steps(blocks.steps[larger], points[j] - points[i]);
      const double columns = std::round(o.columns), rows = std::round(o.rows);
      const double error = std::max(std::abs(o.columns - columns), std::abs(o.rows - rows));
      const double along = std::max(std::abs(columns), std::abs(rows));
      const double across = std::min(std::abs(columns), std::abs(rows));
      if (along < 2 || along > static_cast<double>(parameters.most_lost_lines + 1) || across > 1)
        continue;
      const bool lost_column = std::abs(columns) > std::abs(rows);
      // Where the rows run on to, on every link straight across the gap
      // (seen from the lower-numbered piece, so that both ends of a link
      // measure the same way), however far off whole steps it lies.
      if (across == 0 && a < b) {
        if (const std::optional<double> apart =
                run_on_across(points, near, blocks, blocks.steps[larger], i, j, lost_column, along))
          run_ons[{{a, b}, lost_column}].push_back(*apart);
      }
      if (!(error < 0.25)) continue;
      gap_links[{{std::min(a, b), std::max(a, b)}, lost_column}].push_back(error);
      // How far the gap itself lies from whole steps, across the lost line
      // only: a bent or turned block moves its rows, not the gap's width.
      gap_widths[{{std::min(a, b), std::max(a, b)}, lost_column}].push_back(
          lost_column ? std::abs(o.columns - columns) : std::abs(o.rows - rows));
    }
  }
  const std::vector<Offset> spans = group_spans(points, blocks.of_core, blocks.count, blocks.steps);
  Groups joined(blocks.count);
  for (const auto& [key, errors] : gap_links) {
    const auto& [pair, lost_column] = key;
    const double a = lost_column ? spans[pair.first].rows : spans[pair.first].columns;
    const double b = lost_column ? spans[pair.second].rows : spans[pair.second].columns;
    // Each link is seen from both of its ends; a piece one core across shows
    // two, one from each side.
    const double least_links = std::min(4.0, 2 * std::min(a, b));
    const bool two_blocks =
        std::min(blocks.members[pair.first].size(), blocks.members[pair.second].size()) >=
        parameters.least_block_cores;
    if (static_cast<double>(errors.size()) < least_links) continue;
    if (!(median(errors) < parameters.gap_fit)) {
      // A gap of whole steps between pieces whose rows do not meet it as
      // closely: a lost column in a bent block, whose rows run on across
      // it, or two blocks a lost column apart, whose rows step there.
      if (!two_blocks || !(median(gap_widths.at(key)) < parameters.gap_width_fit)) continue;
      const auto run_on = run_ons.find(key);
      switch (run_on == run_ons.end() ? GapRunOn::undecided
                                      : gap_run_on(run_on->second, parameters)) {
        case GapRunOn::rows_carry_on:
          break;
        case GapRunOn::rows_step:
          continue;
        case GapRunOn::undecided:
          blocks.on_one_lattice = true;
          continue;
      }
    }
    if (std::min(a, b) >= 0.5 * std::max(a, b)) {
      if (joined.root(pair.first) != joined.root(pair.second)) joined_any = true;
      joined.join(pair.first, pair.second);
    } else if (two_blocks) {
      // Two blocks, not a speck beside one.
      blocks.on_one_lattice = true;
    }
  }
  Groups regrouped(n);
  std::vector<size_t> first_core(blocks.count, SIZE_MAX);
  for (size_t i = 0; i < n; ++i) {
    size_t& first = first_core[joined.root(blocks.of_core[i])];
    if (first == SIZE_MAX) first = i;
    regrouped.join(i, first);
  }
  blocks.of_core = group_numbers(regrouped, blocks.count);
  return joined_any;
}

// Cores within a step and a half of each other form a block; two blocks
// that lie on one lattice across a lost row or column are one.
Blocks find_blocks(const std::vector<Position>& points,
                   const std::vector<std::vector<size_t>>& near, double spacing,
                   const Steps& slide_steps, const LatticeParameters& parameters) {
  const size_t n = points.size();
  Groups linked(n);
  for (size_t i = 0; i < n; ++i) {
    for (const size_t j : near[i]) {
      if (j > i && in_steps(slide_steps, points[j] - points[i]).length() < parameters.block_link)
        linked.join(i, j);
    }
  }
  Blocks blocks;
  blocks.of_core = group_numbers(linked, blocks.count);
  measure_blocks(points, near, spacing, slide_steps, parameters, blocks);

  // Pieces that lie on one lattice across lost rows or columns are joined,
  // piece by piece, until no two more are.
  while (join_pieces(points, near, parameters, blocks))
    measure_blocks(points, near, spacing, slide_steps, parameters, blocks);
  return blocks;
}

// A walked block kept for the grid, with the first row and column its walk
// reached and its extent along and across the slide's mean turn.
struct Kept {
  const Walk* walk = nullptr;
  long first_row = 0, first_column = 0;
  Extent extent;
  // A single row or column kept beside a block of rows and columns: the
  // block (in the kept list) whose rows it lies on, and where its first core
  // lies in that block's rows (its columns, for a row).
  std::optional<size_t> lines_up_with;
  long first_in_anchor = 0;
};

// Sets each block's first row and column in the slide's naming: a block
// continues the columns of every block wholly left of it and the rows of
// every block wholly above it; blocks whose places would still meet move
// right until they do not.
void name_blocks(const std::vector<Kept>& kept, std::vector<GridBlock>& blocks) {
  const auto ordered_by = [&](auto edge) {
    std::vector<size_t> order(kept.size());
    for (size_t b = 0; b < order.size(); ++b) order[b] = b;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return edge(kept[a].extent) != edge(kept[b].extent)
                 ? edge(kept[a].extent) < edge(kept[b].extent)
                 : a < b;
    });
    return order;
  };
  const std::vector<size_t> left_to_right = ordered_by([](const Extent& e) { return e.left; });
  for (const size_t b : left_to_right) {
    for (size_t a = 0; a < kept.size(); ++a) {
      if (kept[a].extent.right < kept[b].extent.left)
        blocks[b].first_column =
            std::max(blocks[b].first_column, blocks[a].first_column + blocks[a].columns);
    }
  }
  for (const size_t b : ordered_by([](const Extent& e) { return e.top; })) {
    for (size_t a = 0; a < kept.size(); ++a) {
      if (kept[a].extent.bottom < kept[b].extent.top)
        blocks[b].first_row = std::max(blocks[b].first_row, blocks[a].first_row + blocks[a].rows);
    }
  }
  // A single column beside a block takes the rows of the block it lies on
  // (a single row, its columns): a lost first core moves none of its names.
  for (size_t b = 0; b < kept.size(); ++b) {
    if (!kept[b].lines_up_with) continue;
    const GridBlock& anchor = blocks[*kept[b].lines_up_with];
    if (blocks[b].columns == 1)
      blocks[b].first_row = anchor.first_row + static_cast<uint32_t>(kept[b].first_in_anchor);
    else
      blocks[b].first_column = anchor.first_column + static_cast<uint32_t>(kept[b].first_in_anchor);
  }
  for (size_t k = 0; k < left_to_right.size(); ++k) {
    GridBlock& block = blocks[left_to_right[k]];
    for (bool moved = true; moved;) {
      moved = false;
      for (size_t m = 0; m < k; ++m) {
        const GridBlock& other = blocks[left_to_right[m]];
        const bool rows_meet = block.first_row < other.first_row + other.rows &&
                               other.first_row < block.first_row + block.rows;
        const bool columns_meet = block.first_column < other.first_column + other.columns &&
                                  other.first_column < block.first_column + block.columns;
        if (rows_meet && columns_meet) {
          block.first_column = other.first_column + other.columns;
          moved = true;
        }
      }
    }
  }
}

// Which edge of the image a block of at most two lines lies along as a band:
// a line of `band_length` cores or more, every core within `band_reach` steps
// of that edge, the line running along it.
LeftOutBlock::Edge band_edge(const std::vector<Position>& points, const Walk& walk,
                             const Frame& frame, double step, long rows, long columns,
                             const LatticeParameters& parameters) {
  const bool across_thin = columns <= 2 && rows >= static_cast<long>(parameters.band_length);
  const bool down_thin = rows <= 2 && columns >= static_cast<long>(parameters.band_length);
  if (!across_thin && !down_thin) return LeftOutBlock::Edge::none;
  double left = std::numeric_limits<double>::max(), right = 0, top = left, bottom = 0;
  for (const auto& [place, core] : walk.core_at) {
    left = std::min(left, points[core].x), right = std::max(right, points[core].x);
    top = std::min(top, points[core].y), bottom = std::max(bottom, points[core].y);
  }
  const double reach = parameters.band_reach * step;
  const double width = frame.width, height = frame.height;
  // The band runs along the edge: its long side is the edge's way.
  const bool upright = bottom - top > right - left;
  if (upright && left < reach) return LeftOutBlock::Edge::left;
  if (upright && right > width - 1 - reach) return LeftOutBlock::Edge::right;
  if (!upright && top < reach) return LeftOutBlock::Edge::top;
  if (!upright && bottom > height - 1 - reach) return LeftOutBlock::Edge::bottom;
  return LeftOutBlock::Edge::none;
}

// The block of rows and columns (among the first `count` kept) that a
// single column lies beside, and the row of it where the column's first
// core lies (for a single row, the column). Each core of the line says where
// the line starts in the rows of the nearest such block, from the block's
// core nearest it (at most `most_lost_lines` + 1 columns away); they must
// lie within twice `edge_fit` of each other, and their mean within
// `line_shift` of a whole row, so that a column shifted a share of a row
// (a block of its own, lower) still takes its rows and one shifted about
// half a row, which could start either way, does not.
std::optional<std::pair<size_t, long>> line_anchor(const std::vector<Position>& points,
                                                   const Walk& line, bool column,
                                                   long line_first_row, long line_first_column,
                                                   const std::vector<Kept>& kept, size_t count,
                                                   const LatticeParameters& parameters) {
  std::optional<std::pair<size_t, long>> best;
  double nearest = std::numeric_limits<double>::max();
  for (size_t k = 0; k < count; ++k) {
    std::vector<double> starts;
    double farthest = 0;
    bool near_enough = true;
    for (const auto& [place, core] : line.core_at) {
      size_t nearest_core = SIZE_MAX;
      std::pair<long, long> nearest_place;
      double d = std::numeric_limits<double>::max();
      for (const auto& [their_place, their_core] : kept[k].walk->core_at) {
        const double e = length(points[their_core] - points[core]);
        if (e < d) d = e, nearest_core = their_core, nearest_place = their_place;
      }
      farthest = std::max(farthest, d);
      const Offset o = in_steps(kept[k].walk->steps, points[core] - points[nearest_core]);
      if (!(std::abs(column ? o.columns : o.rows) <=
            static_cast<double>(parameters.most_lost_lines + 1))) {
        near_enough = false;
        break;
      }
      const double in_anchor =
          static_cast<double>(column ? nearest_place.first - kept[k].first_row
                                     : nearest_place.second - kept[k].first_column) +
          (column ? o.rows : o.columns);
      starts.push_back(in_anchor - static_cast<double>(column ? place.first - line_first_row
                                                              : place.second - line_first_column));
    }
    if (!near_enough || starts.empty()) continue;
    const auto [low, high] = std::minmax_element(starts.begin(), starts.end());
    double mean = 0;
    for (const double v : starts) mean += v;
    mean /= static_cast<double>(starts.size());
    const double start = std::round(mean);
    if (!(*high - *low < 2 * parameters.edge_fit) ||
        !(std::abs(mean - start) < parameters.line_shift) || start < 0)
      continue;
    if (farthest < nearest) nearest = farthest, best = std::pair{k, static_cast<long>(start)};
  }
  return best;
}

// The median area of a walk's cores (0 where the areas are not known).
double median_core_area(const Walk& walk, const std::vector<uint32_t>& core_areas) {
  if (core_areas.empty() || walk.core_at.empty()) return 0;
  std::vector<double> areas;
  for (const auto& [place, core] : walk.core_at) areas.push_back(core_areas[core]);
  return median(std::move(areas));
}

// The blocks worth a grid: not debris (fewer cores than a block has), not a
// single row or column beside a block of rows and columns (the glass's
// edge, a scratch), and not a block unlike the array's main block (the one
// of most cores): its step far from the main block's, its cores far smaller
// or larger, or a band along an edge of the image. Those last are listed in
// `left_out`.
// Where a walk's placed cores lie in its own rows and columns.
struct Span {
  long first_row = std::numeric_limits<long>::max(), last_row = std::numeric_limits<long>::min();
  long first_column = std::numeric_limits<long>::max(),
       last_column = std::numeric_limits<long>::min();
  bool line() const { return first_row == last_row || first_column == last_column; }
};

// Every walk's span; the main walk, which placed the most cores (the first
// of equals); and whether any walk of a block's cores spans rows and columns
// both.
struct WalkSpans {
  std::vector<Span> spans;
  size_t largest = 0, main_walk = 0;
  bool two_dimensional = false;
};
WalkSpans walk_spans(const std::vector<Walk>& walks, const LatticeParameters& parameters) {
  WalkSpans spans;
  for (size_t w = 0; w < walks.size(); ++w) {
    const Walk& walk = walks[w];
    Span span;
    for (const auto& [place, core] : walk.core_at) {
      span.first_row = std::min(span.first_row, place.first);
      span.last_row = std::max(span.last_row, place.first);
      span.first_column = std::min(span.first_column, place.second);
      span.last_column = std::max(span.last_column, place.second);
    }
    spans.spans.push_back(span);
    if (walk.core_at.size() > spans.largest)
      spans.largest = walk.core_at.size(), spans.main_walk = w;
    if (walk.core_at.size() >= parameters.least_block_cores && span.last_row > span.first_row &&
        span.last_column > span.first_column)
      spans.two_dimensional = true;
  }
  return spans;
}

// The main block's figures the others are held to: its steps, the shorter
// of them, and its cores' median area.
struct MainBlock {
  size_t walk = 0;
  Steps steps;
  double step = 0;
  double area = 0;
};

// Why a block of rows and columns other than the main one is left out, with
// its figures: its step or its cores unlike the main block's, or a band
// along an edge of the image; none when it is kept.
std::optional<LeftOutBlock> left_out_as(const std::vector<Position>& points,
                                        const std::vector<uint32_t>& core_areas,
                                        const std::vector<Walk>& walks, size_t w, const Span& span,
                                        const MainBlock& main, const Frame& frame,
                                        const LatticeParameters& parameters) {
  if (w == main.walk) return std::nullopt;
  const long rows = span.last_row - span.first_row + 1;
  const long columns = span.last_column - span.first_column + 1;
  LeftOutBlock out;
  out.rows = static_cast<uint32_t>(rows), out.columns = static_cast<uint32_t>(columns);
  out.cores = walks[w].core_at.size();
  const double column_ratio = length(walks[w].steps.column) / length(main.steps.column);
  const double row_ratio = length(walks[w].steps.row) / length(main.steps.row);
  out.step_ratio = std::abs(column_ratio - 1) > std::abs(row_ratio - 1) ? column_ratio : row_ratio;
  const bool unlike_step =
      !(out.step_ratio <= parameters.unlike_step && out.step_ratio >= 1 / parameters.unlike_step);
  if (main.area > 0) out.core_area_ratio = median_core_area(walks[w], core_areas) / main.area;
  const bool unlike_cores = !(out.core_area_ratio <= parameters.unlike_core_area &&
                              out.core_area_ratio >= 1 / parameters.unlike_core_area);
  out.edge = walks.size() > 1
                 ? band_edge(points, walks[w], frame, main.step, rows, columns, parameters)
                 : LeftOutBlock::Edge::none;
  if (!unlike_step && !unlike_cores && out.edge == LeftOutBlock::Edge::none) return std::nullopt;
  out.why = unlike_step    ? LeftOutBlock::Why::unlike_step
            : unlike_cores ? LeftOutBlock::Why::unlike_cores
                           : LeftOutBlock::Why::edge_band;
  bool first = true;
  for (const auto& [place, core] : walks[w].core_at) {
    const Point p{static_cast<uint32_t>(std::max(0.0, std::round(points[core].x))),
                  static_cast<uint32_t>(std::max(0.0, std::round(points[core].y)))};
    if (first) out.low = out.high = p, first = false;
    out.low = {std::min(out.low.x, p.x), std::min(out.low.y, p.y)};
    out.high = {std::max(out.high.x, p.x), std::max(out.high.y, p.y)};
  }
  return out;
}

// A single row or column is kept only where it is plainly a line of the
// array: cores enough, their step and size the main block's, no band along
// an edge, and every core of it on the rows (or columns) of the nearest
// block beside it, which is given (with where the line starts in it). Else
// it is left out unsaid, as a scratch or the glass's edge beside the array.
std::optional<std::pair<size_t, long>> line_kept_beside(
    const std::vector<Position>& points, const std::vector<uint32_t>& core_areas, const Walk& walk,
    const Span& span, const MainBlock& main, const Frame& frame, const std::vector<Kept>& kept,
    size_t blocks_of_rows_and_columns, const LatticeParameters& parameters) {
  const bool column = span.first_column == span.last_column;
  const long length_in_cores =
      column ? span.last_row - span.first_row + 1 : span.last_column - span.first_column + 1;
  if (walk.core_at.size() < parameters.least_line_cores) return std::nullopt;
  const double along = length(column ? walk.steps.row : walk.steps.column) /
                       length(column ? main.steps.row : main.steps.column);
  const double area = main.area > 0 ? median_core_area(walk, core_areas) / main.area : 1;
  if (!(along <= parameters.line_step && along >= 1 / parameters.line_step) ||
      !(area <= parameters.unlike_core_area && area >= 1 / parameters.unlike_core_area))
    return std::nullopt;
  if (band_edge(points, walk, frame, main.step, column ? length_in_cores : 1,
                column ? 1 : length_in_cores, parameters) != LeftOutBlock::Edge::none)
    return std::nullopt;
  return line_anchor(points, walk, column, span.first_row, span.first_column, kept,
                     blocks_of_rows_and_columns, parameters);
}

// Each kept block's extent along and across the blocks' median turn.
void measure_extents(const std::vector<Position>& points, const std::vector<double>& turns,
                     std::vector<Kept>& kept) {
  const double turn = median(turns);
  const double cos_t = std::cos(turn), sin_t = std::sin(turn);
  for (Kept& k : kept) {
    bool first = true;
    for (const auto& [place, core] : k.walk->core_at) {
      const Position p = points[core];
      const double along = p.x * cos_t + p.y * sin_t, across = -p.x * sin_t + p.y * cos_t;
      if (first) k.extent = {along, along, across, across}, first = false;
      k.extent.left = std::min(k.extent.left, along);
      k.extent.right = std::max(k.extent.right, along);
      k.extent.top = std::min(k.extent.top, across);
      k.extent.bottom = std::max(k.extent.bottom, across);
    }
  }
}

std::vector<Kept> kept_blocks(const std::vector<Position>& points,
                              const std::vector<uint32_t>& core_areas,
                              const std::vector<Walk>& walks, const Frame& frame,
                              const LatticeParameters& parameters,
                              std::vector<LeftOutBlock>& left_out) {
  const WalkSpans spans = walk_spans(walks, parameters);
  const size_t least = std::max<size_t>(1, std::min(parameters.least_block_cores, spans.largest));
  MainBlock main;
  main.walk = spans.main_walk;
  main.steps = walks[main.walk].steps;
  main.step = std::min(length(main.steps.column), length(main.steps.row));
  main.area = median_core_area(walks[main.walk], core_areas);
  std::vector<Kept> kept;
  std::vector<double> turns;
  std::vector<size_t> lines;  // single rows or columns beside blocks of rows and columns
  for (size_t w = 0; w < walks.size(); ++w) {
    const Span& span = spans.spans[w];
    if (walks[w].core_at.size() < least) continue;
    if (spans.two_dimensional && span.line()) {
      lines.push_back(w);
      continue;
    }
    if (std::optional<LeftOutBlock> out =
            left_out_as(points, core_areas, walks, w, span, main, frame, parameters)) {
      left_out.push_back(std::move(*out));
      continue;
    }
    kept.push_back({&walks[w], span.first_row, span.first_column, {}, std::nullopt, 0});
    turns.push_back(std::atan2(walks[w].steps.column.y, walks[w].steps.column.x));
  }
  const size_t blocks_of_rows_and_columns = kept.size();
  for (const size_t w : lines) {
    const Span& span = spans.spans[w];
    if (const std::optional<std::pair<size_t, long>> anchor =
            line_kept_beside(points, core_areas, walks[w], span, main, frame, kept,
                             blocks_of_rows_and_columns, parameters)) {
      kept.push_back(
          {&walks[w], span.first_row, span.first_column, {}, anchor->first, anchor->second});
      turns.push_back(std::atan2(walks[w].steps.column.y, walks[w].steps.column.x));
    }
  }
  if (kept.empty()) return kept;
  measure_extents(points, turns, kept);
  return kept;
}

}  // namespace

namespace {

// The kept blocks' sizes, steps and cores found by their walks, in the kept
// order (named by name_blocks after).
std::vector<GridBlock> block_shapes(const std::vector<Kept>& kept) {
  std::vector<GridBlock> blocks;
  for (const Kept& k : kept) {
    GridBlock block;
    for (const auto& [place, core] : k.walk->core_at) {
      block.rows = std::max(block.rows, static_cast<uint32_t>(place.first - k.first_row + 1));
      block.columns =
          std::max(block.columns, static_cast<uint32_t>(place.second - k.first_column + 1));
    }
    const Steps& steps = k.walk->steps;
    block.column_step_x = steps.column.x, block.column_step_y = steps.column.y;
    block.row_step_x = steps.row.x, block.row_step_y = steps.row.y;
    block.cores = k.walk->core_at.size();
    blocks.push_back(block);
  }
  return blocks;
}

// The tables of the named blocks: each walked core at its place; each empty
// place at its estimate, or at the core no walk placed that lies there, clear
// of the block's cores (a core pushed half a step aside, a corner's core a
// gap away from the rest), counted in its block. The cores no place took are
// unplaced.
void fill_tables(const std::vector<Position>& points, const std::vector<Kept>& kept,
                 const std::vector<std::optional<Placed>>& placed, const Frame& frame,
                 const LatticeParameters& parameters, GridLayout& layout) {
  const size_t n = points.size();
  uint32_t rows = 0, columns = 0;
  for (const GridBlock& block : layout.blocks) {
    rows = std::max(rows, block.first_row + block.rows);
    columns = std::max(columns, block.first_column + block.columns);
  }
  const auto to_point = [&](Position p) {
    const auto clamp = [](double v, uint32_t size) {
      return static_cast<uint32_t>(std::clamp(std::round(v), 0.0, static_cast<double>(size - 1)));
    };
    return Point{clamp(p.x, frame.width), clamp(p.y, frame.height)};
  };
  layout.detected.assign(rows, std::vector<Cell>(columns));
  layout.cells.assign(rows, std::vector<Cell>(columns));
  layout.detected_cores.assign(rows, std::vector<std::optional<size_t>>(columns));
  std::vector<bool> taken(n, false), placed_in_kept(n, false);
  // The cores by where they lie, for the cores empty places claim: cells a
  // little wider than the widest block's reach, so that no rounding of a
  // core's cell loses one at the reach itself.
  double widest_reach = 1e-9;
  for (const Kept& k : kept)
    widest_reach = std::max(
        widest_reach,
        parameters.claim_reach * std::min(length(k.walk->steps.column), length(k.walk->steps.row)));
  const PointIndex within_reach(points, widest_reach * 1.001);
  for (const Kept& k : kept) {
    for (const auto& [place, core] : k.walk->core_at) placed_in_kept[core] = true;
  }
  for (size_t b = 0; b < kept.size(); ++b) {
    GridBlock& block = layout.blocks[b];
    const Walk& walk = *kept[b].walk;
    const auto cell_of = [&](auto& table, long row, long column) -> auto& {
      return table[block.first_row + static_cast<uint32_t>(row - kept[b].first_row)]
                  [block.first_column + static_cast<uint32_t>(column - kept[b].first_column)];
    };
    for (const auto& [place, core] : walk.core_at) {
      cell_of(layout.detected, place.first, place.second) =
          cell_of(layout.cells, place.first, place.second) = to_point(points[core]);
      cell_of(layout.detected_cores, place.first, place.second) = core;
      taken[core] = true;
    }
    // An empty place lies where its nearest placed cores' lattices put it.
    const double step = std::min(length(walk.steps.column), length(walk.steps.row));
    const double reach = parameters.claim_reach * step;
    for (long row = kept[b].first_row; row < kept[b].first_row + block.rows; ++row) {
      for (long column = kept[b].first_column; column < kept[b].first_column + block.columns;
           ++column) {
        if (walk.core_at.count({row, column}) != 0) continue;
        const Position estimate = empty_place(points, walk, placed, row, column);
        // The nearest core within reach, clear of the block's cores; of
        // cores equally near, the first.
        std::optional<size_t> claimed;
        double nearest = reach;
        within_reach.near({estimate.x, estimate.y}, [&](size_t i) {
          const double d = length(points[i] - estimate);
          if (taken[i] || placed_in_kept[i] || !(d < reach)) return;
          if (claimed && (d > nearest || (d == nearest && i > *claimed))) return;
          bool clear = true;
          for (const auto& [place, core] : walk.core_at)
            clear = clear && length(points[core] - points[i]) > parameters.claim_clearance * step;
          if (clear) claimed = i, nearest = d;
        });
        if (claimed) {
          taken[*claimed] = true;
          cell_of(layout.detected, row, column) = cell_of(layout.cells, row, column) =
              to_point(points[*claimed]);
          cell_of(layout.detected_cores, row, column) = *claimed;
          ++block.cores;
        } else {
          cell_of(layout.cells, row, column) = to_point(estimate);
        }
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!taken[i]) layout.unplaced.push_back(to_point(points[i]));
  }
}

}  // namespace

GridLayout lattice_grid(const std::vector<Position>& cores, double spacing, const Frame& frame,
                        const LatticeParameters& parameters,
                        const std::vector<uint32_t>& core_areas) {
  if (cores.empty() || frame.width == 0 || frame.height == 0) cannot_process();
  const std::vector<Position>& points = cores;
  if (!(spacing > 0)) spacing = lattice_step(points);
  if (!(spacing > 0)) spacing = 1;
  const size_t n = points.size();

  // Steps over the whole slide, which the blocks' own start from.
  const std::vector<std::vector<size_t>> near =
      neighbours_within(points, parameters.reach * 1.5 * spacing);
  std::vector<size_t> everyone(n);
  for (size_t i = 0; i < n; ++i) everyone[i] = i;
  const Steps slide_steps = measure_steps(points, everyone, std::vector<size_t>(n, 0), 0, near,
                                          spacing, Steps{{spacing, 0}, {0, spacing}}, parameters);
  const Blocks blocks = find_blocks(points, near, spacing, slide_steps, parameters);

  // Each block walked on its own lattice.
  std::vector<std::optional<Placed>> placed(n);
  std::vector<Walk> walks(blocks.count);
  for (size_t g = 0; g < blocks.count; ++g) {
    walks[g].members = blocks.members[g];
    walks[g].steps = blocks.steps[g];
    walk_block(points, near, blocks.of_core, g, walks[g], placed, parameters);
  }

  // The blocks kept, named, and their tables filled.
  GridLayout layout;
  for (Walk& walk : walks)
    strip_edge_bands(points, near, frame, parameters, walk, placed, layout.left_out);
  layout.walked_as_lattice = true;
  layout.blocks_on_one_lattice = blocks.on_one_lattice;
  const std::vector<Kept> kept =
      kept_blocks(points, core_areas.size() == n ? core_areas : std::vector<uint32_t>{}, walks,
                  frame, parameters, layout.left_out);
  layout.blocks = block_shapes(kept);
  name_blocks(kept, layout.blocks);
  fill_tables(points, kept, placed, frame, parameters, layout);

  // Blocks listed left to right, then top to bottom.
  std::sort(layout.blocks.begin(), layout.blocks.end(), [](const GridBlock& a, const GridBlock& b) {
    return a.first_column != b.first_column ? a.first_column < b.first_column
                                            : a.first_row < b.first_row;
  });
  return layout;
}

GridLayout lattice_grid(const CoreDetection& found, const LatticeParameters& parameters) {
  std::vector<Position> cores;
  for (const Point& centre : found.cores.centres)
    cores.push_back({static_cast<double>(centre.x), static_cast<double>(centre.y)});
  return lattice_grid(cores, lattice_step(found), found.frame, parameters,
                      found.by_stain ? found.by_stain->core_areas : std::vector<uint32_t>{});
}

}  // namespace tmacut
