/*
 * Plain versions of the line walk and of the sweep over window sizes, which the tests take as the
 * expected result for the library's own walk and sweep. The sweep runs the walk for each pair of
 * percentages and keeps the grouping with the fewest lines, then the lowest score. Both depend on
 * the order of their input, because the earlier point or trial wins a tie.
 */
#pragma once
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "grid/walk/find_element_for_each_row_internal.hpp"

namespace tmacut::testing {

// The walk as first written: every remaining point is tried at every step.
inline LineGrouping build_trial_reference(const std::vector<FramePoint>& points, float lower,
                                          float upper) {
  // The pointers lead into points, so current stays valid after its entry is erased here. Erasing
  // keeps the order of the rest, which the tie rule relies on.
  std::vector<const FramePoint*> remaining;
  for (const FramePoint& point : points) remaining.push_back(&point);
  LineGrouping grouping;
  while (!remaining.empty()) {
    size_t start = 0;
    float best_key = remaining[0]->start_key;
    for (size_t k = 1; k < remaining.size(); ++k) {
      if (remaining[k]->start_key < best_key) best_key = remaining[k]->start_key, start = k;
    }
    const FramePoint* current = remaining[start];
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(start));
    GridLine line{current->position};
    for (;;) {
      float best_distance = std::numeric_limits<float>::max();
      std::optional<size_t> next;
      for (size_t k = 0; k < remaining.size(); ++k) {
        const FramePoint& candidate = *remaining[k];
        // Strictly ahead, so a second entry at the same position cannot join this line and the
        // walk cannot turn back.
        if (!(candidate.ahead - current->ahead > 0.0f)) continue;
        const float offset = current->side - candidate.side;
        if (!(lower < offset && offset < upper)) continue;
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

// The sweep as first written: all 91 x 91 trials in order.
inline std::optional<LineGrouping> select_trial_reference(const std::vector<FramePoint>& points,
                                                          float spacing, const Frame& frame,
                                                          Axis axis) {
  size_t fewest_lines = std::numeric_limits<size_t>::max();
  float best_score = std::numeric_limits<float>::max();
  std::optional<LineGrouping> selected;
  for (int p = kFirstPercent; p <= kLastPercent; ++p) {
    for (int q = kFirstPercent; q <= kLastPercent; ++q) {
      LineGrouping trial =
          build_trial_reference(points, window_lower(q, spacing), window_upper(p, spacing));
      // Fewer lines beat any score, so the best score starts afresh and this trial is then scored
      // below like later ones of its size.
      if (trial.size() < fewest_lines) {
        fewest_lines = trial.size();
        best_score = std::numeric_limits<float>::max();
        selected.reset();
      }
      if (trial.size() != fewest_lines) continue;
      const float score = trial_score(trial, frame, axis);
      // The strict comparison keeps the earliest of equal trials.
      if (score < best_score) best_score = score, selected = std::move(trial);
    }
  }
  return selected;
}

}  // namespace tmacut::testing
