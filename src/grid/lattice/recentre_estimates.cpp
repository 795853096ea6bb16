#include "grid/lattice/recentre_estimates.hpp"

#include <algorithm>
#include <cmath>

namespace tmacut {

namespace {

// Sums of the stain over any rectangle, clipped to the image.
class StainSums {
 public:
  explicit StainSums(const StainImage& stain)
      : width_(stain.width),
        height_(stain.height),
        table_(static_cast<size_t>(stain.width + 1) * (stain.height + 1)) {
    for (uint32_t y = 0; y < height_; ++y) {
      int64_t row = 0;
      for (uint32_t x = 0; x < width_; ++x) {
        row += stain.value[static_cast<size_t>(y) * width_ + x];
        at(x + 1, y + 1) = at(x + 1, y) + row;
      }
    }
  }
  // The mean over the square of `half` around (x, y), the pixels outside the
  // image counting as background (0).
  double square_mean(int64_t x, int64_t y, uint32_t half) const {
    const int64_t x0 = std::clamp<int64_t>(x - half, 0, width_);
    const int64_t x1 = std::clamp<int64_t>(x + half + 1, 0, width_);
    const int64_t y0 = std::clamp<int64_t>(y - half, 0, height_);
    const int64_t y1 = std::clamp<int64_t>(y + half + 1, 0, height_);
    const int64_t side = 2 * static_cast<int64_t>(half) + 1;
    if (x0 >= x1 || y0 >= y1) return 0.0;
    const int64_t sum = get(x1, y1) - get(x0, y1) - get(x1, y0) + get(x0, y0);
    return static_cast<double>(sum) / static_cast<double>(side * side);
  }

 private:
  int64_t& at(uint32_t x, uint32_t y) { return table_[static_cast<size_t>(y) * (width_ + 1) + x]; }
  int64_t get(int64_t x, int64_t y) const {
    return table_[static_cast<size_t>(y) * (width_ + 1) + static_cast<size_t>(x)];
  }
  uint32_t width_, height_;
  LargeVector<int64_t> table_;  // image-sized: in huge pages
};

}  // namespace

GridLayout recentre_estimates(const GridLayout& layout, const StainImage& stain,
                              const RecentreSearch& search) {
  std::vector<Point> detected;
  for (const auto& row : layout.detected) {
    for (const Cell& cell : row)
      if (cell) detected.push_back(*cell);
  }
  // Only the detected centres within reach and clearance of an estimate can
  // stand in its way: gathered once per estimate, not once per position.
  std::vector<Point> nearby;
  const auto clear_of_detected = [&](int64_t x, int64_t y) {
    const double limit = static_cast<double>(search.clearance) * search.clearance;
    return std::none_of(nearby.begin(), nearby.end(), [&](Point centre) {
      const double dx = static_cast<double>(centre.x) - static_cast<double>(x);
      const double dy = static_cast<double>(centre.y) - static_cast<double>(y);
      return dx * dx + dy * dy < limit;
    });
  };
  const StainSums sums(stain);
  const int64_t reach = static_cast<int64_t>(search.reach);
  GridLayout moved = layout;
  for (size_t r = 0; r < moved.cells.size(); ++r) {
    for (size_t c = 0; c < moved.cells[r].size(); ++c) {
      Cell& cell = moved.cells[r][c];
      if (!cell || layout.detected[r][c]) continue;
      const double around = static_cast<double>(search.reach) + search.clearance + 1;
      nearby.clear();
      const auto gather = [&](Point centre) {
        if (std::abs(static_cast<double>(centre.x) - cell->x) <= around &&
            std::abs(static_cast<double>(centre.y) - cell->y) <= around)
          nearby.push_back(centre);
      };
      for (const Point centre : detected) gather(centre);
      // The other estimated places keep their clearance too (those before
      // it where they were moved to), so that two never move onto one piece
      // of tissue.
      for (size_t r2 = 0; r2 < moved.cells.size(); ++r2) {
        for (size_t c2 = 0; c2 < moved.cells[r2].size(); ++c2) {
          if ((r2 != r || c2 != c) && moved.cells[r2][c2] && !layout.detected[r2][c2])
            gather(*moved.cells[r2][c2]);
        }
      }
      double best = static_cast<double>(search.least_stain);
      std::optional<Point> found;
      for (int64_t y = int64_t{cell->y} - reach; y <= int64_t{cell->y} + reach; ++y) {
        if (y < 0 || y >= stain.height) continue;
        for (int64_t x = int64_t{cell->x} - reach; x <= int64_t{cell->x} + reach; ++x) {
          if (x < 0 || x >= stain.width) continue;
          const double mean = sums.square_mean(x, y, search.half_box);
          if (mean > best && clear_of_detected(x, y)) {
            best = mean;
            found = Point{static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
          }
        }
      }
      if (found) cell = *found;
    }
  }
  return moved;
}

}  // namespace tmacut
