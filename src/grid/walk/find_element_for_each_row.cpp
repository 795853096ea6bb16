#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "common/failure.hpp"
#include "grid/walk/find_element_for_each_row_internal.hpp"

namespace tmacut {

std::vector<FramePoint> frame_points(const std::vector<Point>& centres, const Frame& frame,
                                     Axis axis) {
  std::vector<FramePoint> points;
  points.reserve(centres.size());
  for (const Point centre : centres) {
    FramePoint point;
    point.position = centre;
    point.x = static_cast<float>(centre.x);
    point.y = static_cast<float>(centre.y);
    if (axis == Axis::columns) {
      const float from_right = static_cast<float>(frame.width - centre.x);
      const float from_bottom = static_cast<float>(frame.height - centre.y);
      point.ahead = from_bottom;
      point.side = from_right;
      point.start_key = from_right * from_right + from_bottom * from_bottom;
    } else {
      point.ahead = point.x;
      point.side = point.y;
      point.start_key = point.x * point.x + point.y * point.y;
    }
    points.push_back(point);
  }
  return points;
}

float window_upper(int p, float spacing) {
  return (static_cast<float>(p) * spacing) / 100.0f;
}
float window_lower(int q, float spacing) {
  return (static_cast<float>(q) * spacing) / -100.0f;
}

namespace {

// Removed positions of an ordered list are skipped by pointing past them; each
// lookup halves the path it walks, so skipping stays close to constant time.
class LivePositions {
 public:
  explicit LivePositions(size_t count) : next_(count + 1) {
    for (size_t i = 0; i <= count; ++i) next_[i] = static_cast<uint32_t>(i);
  }
  // The first live position at or after `position` (the count when none is).
  uint32_t first_from(uint32_t position) {
    while (next_[position] != position) {
      next_[position] = next_[next_[position]];
      position = next_[position];
    }
    return position;
  }
  void remove(uint32_t position) { next_[position] = position + 1; }

 private:
  std::vector<uint32_t> next_;
};

}  // namespace

WalkOrder walk_order(const std::vector<FramePoint>& points) {
  WalkOrder order;
  order.by_ahead.resize(points.size());
  std::iota(order.by_ahead.begin(), order.by_ahead.end(), 0u);
  order.by_start = order.by_ahead;
  std::stable_sort(order.by_ahead.begin(), order.by_ahead.end(),
                   [&](uint32_t a, uint32_t b) { return points[a].ahead < points[b].ahead; });
  std::stable_sort(order.by_start.begin(), order.by_start.end(), [&](uint32_t a, uint32_t b) {
    return points[a].start_key < points[b].start_key;
  });
  order.position_by_ahead.resize(points.size());
  for (uint32_t i = 0; i < points.size(); ++i) order.position_by_ahead[order.by_ahead[i]] = i;
  return order;
}

// The walk is the literal one (each line starts at the remaining point with
// the smallest start key, then steps to the nearest remaining point ahead
// whose offset lies inside the window, ties going to the earliest point), with
// two exact shortcuts. Working-image coordinates are integers below 2^11, so
// every key and squared step distance is an exact integer in single
// precision. Points are therefore visited in order of how far ahead they lie,
// and the scan stops once that distance alone, squared, exceeds the best step
// so far: no later point can be nearer. A point passed over that way could not
// have won under any window either, so the decisions recorded still describe
// every window that walks alike.
LineGrouping walk_lines_in_window(const std::vector<FramePoint>& points, const WalkOrder& order,
                                  float lower, float upper, WindowDecisions* decisions) {
  WindowDecisions unused;
  WindowDecisions& decided = decisions != nullptr ? *decisions : unused;
  const uint32_t count = static_cast<uint32_t>(points.size());
  LivePositions live_ahead(count), live_start(count);
  std::vector<float> ahead_sorted(count);
  for (uint32_t i = 0; i < count; ++i) ahead_sorted[i] = points[order.by_ahead[i]].ahead;
  const auto take = [&](uint32_t point) { live_ahead.remove(order.position_by_ahead[point]); };
  std::vector<bool> taken(count, false);

  LineGrouping grouping;
  uint32_t start_position = 0;
  for (;;) {
    // The smallest start key among the remaining points, the earliest first.
    while ((start_position = live_start.first_from(start_position)) < count &&
           taken[order.by_start[start_position]]) {
      live_start.remove(start_position);
    }
    if (start_position >= count) break;
    uint32_t current = order.by_start[start_position];
    live_start.remove(start_position);
    taken[current] = true;
    take(current);
    GridLine line{points[current].position};

    for (;;) {
      const FramePoint& from = points[current];
      float best_distance = std::numeric_limits<float>::max();
      uint32_t next = count;
      const uint32_t first_ahead = static_cast<uint32_t>(
          std::upper_bound(ahead_sorted.begin(), ahead_sorted.end(), from.ahead) -
          ahead_sorted.begin());
      for (uint32_t position = live_ahead.first_from(first_ahead); position < count;
           position = live_ahead.first_from(position + 1)) {
        const uint32_t k = order.by_ahead[position];
        const FramePoint& candidate = points[k];
        const float ahead = candidate.ahead - from.ahead;
        if (ahead * ahead > best_distance) break;
        const float offset = from.side - candidate.side;
        if (!(lower < offset)) {
          decided.lower_rejected_max = std::max(decided.lower_rejected_max, offset);
          continue;
        }
        decided.lower_admitted_min = std::min(decided.lower_admitted_min, offset);
        if (!(offset < upper)) {
          decided.upper_rejected_min = std::min(decided.upper_rejected_min, offset);
          continue;
        }
        decided.upper_admitted_max = std::max(decided.upper_admitted_max, offset);
        const float dy = candidate.y - from.y;
        const float dx = candidate.x - from.x;
        const float distance = dy * dy + dx * dx;
        if (distance < best_distance || (distance == best_distance && k < next)) {
          best_distance = distance, next = k;
        }
      }
      if (next == count) break;
      current = next;
      taken[current] = true;
      take(current);
      line.push_back(points[current].position);
    }
    grouping.push_back(std::move(line));
  }
  return grouping;
}

LineGrouping walk_lines_in_window(const std::vector<FramePoint>& points, float lower, float upper,
                                  WindowDecisions* decisions) {
  return walk_lines_in_window(points, walk_order(points), lower, upper, decisions);
}

SweepTrials sweep_trials(const std::vector<FramePoint>& points, float spacing) {
  constexpr uint32_t kUnknown = UINT32_MAX;
  const WalkOrder order = walk_order(points);
  SweepTrials sweep;
  sweep.trial_of.assign(kPercentCount * kPercentCount, kUnknown);
  const auto slot = [](int p, int q) {
    return (p - kFirstPercent) * kPercentCount + (q - kFirstPercent);
  };
  for (int p = kFirstPercent; p <= kLastPercent; ++p) {
    for (int q = kFirstPercent; q <= kLastPercent; ++q) {
      if (sweep.trial_of[slot(p, q)] != kUnknown) continue;
      WindowDecisions decided;
      sweep.trials.push_back(walk_lines_in_window(points, order, window_lower(q, spacing),
                                                  window_upper(p, spacing), &decided));
      const uint32_t trial = static_cast<uint32_t>(sweep.trials.size() - 1);
      // The bounds are monotone in p and q, so the windows deciding alike
      // form one rectangle around (p, q).
      const auto same_upper = [&](int p2) {
        const float upper = window_upper(p2, spacing);
        return decided.upper_admitted_max < upper && upper <= decided.upper_rejected_min;
      };
      const auto same_lower = [&](int q2) {
        const float lower = window_lower(q2, spacing);
        return decided.lower_rejected_max <= lower && lower < decided.lower_admitted_min;
      };
      int p_end = p + 1, q_first = q, q_end = q + 1;
      while (p_end <= kLastPercent && same_upper(p_end)) ++p_end;
      while (q_first > kFirstPercent && same_lower(q_first - 1)) --q_first;
      while (q_end <= kLastPercent && same_lower(q_end)) ++q_end;
      for (int p2 = p; p2 < p_end; ++p2) {
        for (int q2 = q_first; q2 < q_end; ++q2) {
          if (sweep.trial_of[slot(p2, q2)] == kUnknown) sweep.trial_of[slot(p2, q2)] = trial;
        }
      }
    }
  }
  return sweep;
}

float trial_score(const LineGrouping& grouping, const Frame& frame, Axis axis) {
  const auto coordinate = [&](Point centre) {
    return axis == Axis::columns ? static_cast<float>(frame.width - centre.x)
                                 : static_cast<float>(centre.y);
  };
  float total = 0.0f;
  for (const GridLine& line : grouping) {
    float line_sum = 0.0f;
    for (size_t m = 1; m < line.size(); ++m) {
      line_sum = line_sum + std::fabs(coordinate(line[m]) - coordinate(line[m - 1]));
    }
    total = total + line_sum;
  }
  return total;
}

LineGrouping find_element_for_each_row(const std::vector<Point>& centres, uint32_t core_size_limit,
                                       const Frame& frame, float spacing_ratio, Axis axis) {
  const std::vector<FramePoint> points = frame_points(centres, frame, axis);
  const float spacing = static_cast<float>(core_size_limit) * spacing_ratio;

  // Trials run in sweep order; a trial with fewer lines than all before it
  // restarts the straightness contest, which selects the same trial as scoring
  // only the trials with the overall fewest lines afterwards. A window whose
  // trial was met before repeats its line count and score, so it can never
  // replace the selection: visiting each distinct trial once, in the order
  // first met, selects what visiting all 91 x 91 windows does.
  SweepTrials sweep = sweep_trials(points, spacing);
  size_t fewest_lines = std::numeric_limits<size_t>::max();
  float best_score = std::numeric_limits<float>::max();
  std::optional<LineGrouping> selected;
  for (LineGrouping& trial : sweep.trials) {
    if (trial.size() < fewest_lines) {
      fewest_lines = trial.size();
      best_score = std::numeric_limits<float>::max();
      selected.reset();
    }
    if (trial.size() != fewest_lines) continue;
    const float score = trial_score(trial, frame, axis);
    if (score < best_score) best_score = score, selected = std::move(trial);
  }
  // A score is a finite sum of coordinate differences, below the float
  // maximum, so a trial is selected whenever there is one; this report, in
  // the words users know it by, is for a sweep that built no trial at all.
  if (!selected) failure_stop(FailureKind::internal, "1.1 something wrong!!!");
  return *selected;
}

}  // namespace tmacut
