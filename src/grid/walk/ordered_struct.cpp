/*
 * Sorts a list of lines by each line's largest coordinate through an index permutation, leaving
 * the input untouched.
 */
#include "grid/walk/ordered_struct.hpp"

#include <algorithm>
#include <numeric>

namespace tmacut {

std::vector<GridLine> ordered_struct(const std::vector<GridLine>& lines, Axis axis) {
  const bool columns = axis == Axis::columns;
  // An empty line keeps key 0 and so sorts to the front.
  std::vector<uint32_t> keys(lines.size(), 0);
  for (size_t l = 0; l < lines.size(); ++l) {
    for (const Point centre : lines[l]) {
      keys[l] = std::max(keys[l], columns ? centre.x : centre.y);
    }
  }
  std::vector<size_t> order(lines.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });

  std::vector<GridLine> ordered;
  ordered.reserve(lines.size());
  for (const size_t l : order) {
    ordered.push_back(lines[l]);
    // Columns arrive bottom to top, since their walk goes by growing H - y.
    if (columns) std::reverse(ordered.back().begin(), ordered.back().end());
  }
  return ordered;
}

}  // namespace tmacut
