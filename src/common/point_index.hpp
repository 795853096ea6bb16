#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/geometry.hpp"

namespace tmacut {

// Points in square cells, for lookups near a point: only the cells that hold
// a point are kept, so points may lie anywhere (a grid file's coordinates
// too). The points stay the caller's and must outlive the index.
class PointIndex {
 public:
  // `cell` > 0: lookups reach this far.
  PointIndex(const std::vector<Position>& points, double cell) : points_(points), cell_(cell) {
    for (size_t k = 0; k < points.size(); ++k) cells_[key(points[k].x, points[k].y)].push_back(k);
  }

  // Calls visit(k) for every point k within `cell` of q, and some farther:
  // the cells around q's row by row, each cell's points in their order.
  template <typename Visit>
  void near(Position q, Visit visit) const {
    const int64_t cx = index(q.x), cy = index(q.y);
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const auto found = cells_.find(pack(cx + dx, cy + dy));
        if (found == cells_.end()) continue;
        for (const size_t k : found->second) visit(k);
      }
    }
  }

  // The point nearest to q within `reach` (at most `cell`), if any; of
  // points equally near, the first visited.
  std::optional<size_t> nearest(Position q, double reach) const {
    std::optional<size_t> best;
    double best_distance = reach * reach;
    near(q, [&](size_t k) {
      const double ex = points_[k].x - q.x, ey = points_[k].y - q.y;
      const double distance = ex * ex + ey * ey;
      if (distance < best_distance) best_distance = distance, best = k;
    });
    return best;
  }

 private:
  // Cells are counted within +-2^30 (a grid checked to span fewer steps), so
  // that neither the cast nor the packing can overflow.
  int64_t index(double value) const {
    return static_cast<int64_t>(std::clamp(std::floor(value / cell_), -kLastCell, kLastCell));
  }
  static int64_t pack(int64_t x, int64_t y) {
    return static_cast<int64_t>((static_cast<uint64_t>(x) << 32) ^ static_cast<uint32_t>(y));
  }
  static constexpr double kLastCell = 1073741824.0;
  int64_t key(double x, double y) const { return pack(index(x), index(y)); }

  const std::vector<Position>& points_;
  double cell_;
  std::unordered_map<int64_t, std::vector<size_t>> cells_;
};

}  // namespace tmacut
