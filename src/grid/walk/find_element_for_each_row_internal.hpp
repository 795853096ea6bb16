#pragma once
// The steps of find_element_for_each_row, for its tests and benchmarks: the
// walk of one trial, the sweep of windows and the score. Callers of the grid
// use find_element_for_each_row.hpp alone.
#include <cstdint>
#include <limits>
#include <vector>

#include "grid/grid_line.hpp"
#include "grid/walk/find_element_for_each_row.hpp"

namespace tmacut {

// A centre seen in the frame of one axis. Rows: ahead = x, side = y, start key
// = x^2 + y^2. Columns: ahead = H - y, side = W - x, start key = (W - x)^2 +
// (H - y)^2. A point k is ahead of c when ahead_k - ahead_c > 0, and its
// offset is side_c - side_k.
struct FramePoint {
  Point position;
  float x = 0, y = 0;  // image coordinates, for the step distance
  float ahead = 0, side = 0, start_key = 0;
};

std::vector<FramePoint> frame_points(const std::vector<Point>& centres, const Frame& frame,
                                     Axis axis);

// Number of tolerance percentages tried on each side: 5 .. 95.
inline constexpr int kFirstPercent = 5;
inline constexpr int kLastPercent = 95;

// The window bounds for the percentages p (ahead-left / upper) and q (lower).
float window_upper(int p, float spacing);
float window_lower(int q, float spacing);

// The offsets that decided a trial's window comparisons. Any window whose
// bounds give every one of these comparisons the same outcome gives the
// identical walk: lower_rejected_max <= lower < lower_admitted_min and
// upper_admitted_max < upper <= upper_rejected_min.
struct WindowDecisions {
  float lower_rejected_max = -std::numeric_limits<float>::infinity();
  float lower_admitted_min = std::numeric_limits<float>::infinity();
  float upper_admitted_max = -std::numeric_limits<float>::infinity();
  float upper_rejected_min = std::numeric_limits<float>::infinity();
};

// The points ordered for the walk, computed once for every trial of a sweep:
// by ahead and by start key, equal values keeping their list order.
struct WalkOrder {
  std::vector<uint32_t> by_ahead, by_start;
  std::vector<uint32_t> position_by_ahead;  // of each point in by_ahead
};
WalkOrder walk_order(const std::vector<FramePoint>& points);

// One trial: the line walk with the offset window lower < offset < upper.
// With `decisions`, also records the offsets that decided it. The points must
// come from frame_points (integer coordinates below 2^11).
LineGrouping walk_lines_in_window(const std::vector<FramePoint>& points, const WalkOrder& order,
                                  float lower, float upper, WindowDecisions* decisions = nullptr);
LineGrouping walk_lines_in_window(const std::vector<FramePoint>& points, float lower, float upper,
                                  WindowDecisions* decisions = nullptr);

// Number of windows on each side of the sweep.
inline constexpr int kPercentCount = kLastPercent - kFirstPercent + 1;

// The distinct trials of the 91 x 91 sweep in the order the sweep (p outer,
// q inner) first meets them, and for window (p, q) the index of its trial at
// trial_of[(p - kFirstPercent) * kPercentCount + (q - kFirstPercent)]. Each
// trial is built once; the windows its decisions cover are not walked again.
struct SweepTrials {
  std::vector<LineGrouping> trials;
  std::vector<uint32_t> trial_of;
};
SweepTrials sweep_trials(const std::vector<FramePoint>& points, float spacing);

// Sum over lines of |v_m - v_(m-1)| along the line coordinate (rows: y,
// columns: W - x).
float trial_score(const LineGrouping& grouping, const Frame& frame, Axis axis);

}  // namespace tmacut
