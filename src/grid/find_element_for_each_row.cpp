/*
 * Groups centres into grid lines, rows or columns, by trying many sideways tolerances and keeping
 * one result. Centres are first turned into axis-neutral points, so that a single greedy walk
 * serves both axes. The sweep runs that walk for pairs of lower and upper bounds, skipping pairs
 * already known to repeat an earlier walk's decisions. The winner has the fewest lines and, among
 * those, the least sideways wander.
 */
#include "grid/find_element_for_each_row.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "common/failure.hpp"

namespace tmacut {

std::vector<FramePoint> frame_points(const std::vector<Point>& centres, const Frame& frame, Axis axis) {
  std::vector<FramePoint> points;
  points.reserve(centres.size());
  for (const Point centre : centres) {
    FramePoint point;
    point.position = centre;
    point.x = static_cast<float>(centre.x);
    point.y = static_cast<float>(centre.y);
    // Rows walk towards larger x from the image's origin, columns towards smaller y from the
    // corner at (width, height). In a 1000 x 800 frame, centre (900, 700) as a column point gets
    // side 100, ahead 100 and start_key 20000.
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

// With a spacing of 120, p = 25 gives an upper bound of 30 and q = 25 a lower bound of -30, so a
// larger p or q widens the window.
float window_upper(int p, float spacing) { return (static_cast<float>(p) * spacing) / 100.0f; }
float window_lower(int q, float spacing) { return (static_cast<float>(q) * spacing) / -100.0f; }

// Each line starts at the unused point with the smallest start_key and grows until no point ahead
// fits the window, so every point ends up in exactly one line. `decisions` collects the offsets
// that came closest to each bound, on either side of it.
LineGrouping build_trial(const std::vector<FramePoint>& points, float lower, float upper,
                         WindowDecisions* decisions) {
  WindowDecisions unused;
  WindowDecisions& decided = decisions != nullptr ? *decisions : unused;
  std::vector<const FramePoint*> remaining;
  remaining.reserve(points.size());
  for (const FramePoint& point : points) remaining.push_back(&point);

  LineGrouping grouping;
  while (!remaining.empty()) {
    size_t start = 0;
    float best_key = remaining[0]->start_key;
    for (size_t k = 1; k < remaining.size(); ++k) {
      if (remaining[k]->start_key < best_key) best_key = remaining[k]->start_key, start = k;
    }
    const FramePoint* current = remaining[start];
    // Erasing keeps the rest in input order, so the strict comparisons settle equal keys and equal
    // distances for the point given first.
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(start));
    GridLine line{current->position};

    for (;;) {
      float best_distance = std::numeric_limits<float>::max();
      std::optional<size_t> next;
      for (size_t k = 0; k < remaining.size(); ++k) {
        const FramePoint& candidate = *remaining[k];
        // Only points strictly ahead qualify, so a line never turns back or takes two points level
        // along the walk.
        if (!(candidate.ahead - current->ahead > 0.0f)) continue;
        const float offset = current->side - candidate.side;
        if (!(lower < offset)) {
          decided.lower_rejected_max = std::max(decided.lower_rejected_max, offset);
          continue;
        }
        decided.lower_admitted_min = std::min(decided.lower_admitted_min, offset);
        // Both bounds are exclusive: in a window of -30 to 30, an offset of 30 is rejected. The
        // upper bound's extremes cover only offsets that passed the lower one.
        if (!(offset < upper)) {
          decided.upper_rejected_min = std::min(decided.upper_rejected_min, offset);
          continue;
        }
        decided.upper_admitted_max = std::max(decided.upper_admitted_max, offset);
        const float dy = candidate.y - current->y;
        const float dx = candidate.x - current->x;
        const float distance = dy * dy + dx * dx;
        if (distance < best_distance) best_distance = distance, next = k;
      }
      if (!next) break;
      current = remaining[*next];
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(*next));
      line.push_back(current->position);
    }
    grouping.push_back(std::move(line));
  }
  return grouping;
}

SweepTrials sweep_trials(const std::vector<FramePoint>& points, float spacing) {
  constexpr uint32_t kUnknown = UINT32_MAX;
  SweepTrials sweep;
  sweep.trial_of.assign(kPercentCount * kPercentCount, kUnknown);
  const auto slot = [](int p, int q) { return (p - kFirstPercent) * kPercentCount + (q - kFirstPercent); };
  for (int p = kFirstPercent; p <= kLastPercent; ++p) {
    for (int q = kFirstPercent; q <= kLastPercent; ++q) {
      if (sweep.trial_of[slot(p, q)] != kUnknown) continue;
      WindowDecisions decided;
      sweep.trials.push_back(build_trial(points, window_lower(q, spacing), window_upper(p, spacing), &decided));
      const uint32_t trial = static_cast<uint32_t>(sweep.trials.size() - 1);
      // The bounds are monotone in p and q, so the windows deciding alike
      // form one rectangle around (p, q).
      const auto same_upper = [&](int p2) {
        const float upper = window_upper(p2, spacing);
        // If the largest admitted offset was 22 and the smallest rejected 31, every upper bound
        // above 22 and up to 31 repeats these answers; 31 itself still does, because the walk's
        // test is strict.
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
    return axis == Axis::columns ? static_cast<float>(frame.width - centre.x) : static_cast<float>(centre.y);
  };
  float total = 0.0f;
  for (const GridLine& line : grouping) {
    float line_sum = 0.0f;
    // Consecutive centres at y 10, 13 and 11 add 3 + 2 = 5 to a row grouping's score; a line of
    // one centre adds nothing.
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
    // Line counts 9, 8, 8 with scores 5, 40, 30 select the third trial: the drop to 8 discards the
    // first despite its score, and 30 then beats 40. An equal score keeps the earlier trial.
    if (trial.size() < fewest_lines) {
      fewest_lines = trial.size();
      best_score = std::numeric_limits<float>::max();
      selected.reset();
    }
    if (trial.size() != fewest_lines) continue;
    const float score = trial_score(trial, frame, axis);
    if (score < best_score) best_score = score, selected = std::move(trial);
  }
  // An empty centre list does not end here: its groupings are empty, score 0 and get selected.
  if (!selected) failure_stop("1.1 something wrong!!!");
  return *selected;
}

}  // namespace tmacut
