#include "grid/walk/estimate_missing_cells.hpp"

#include <algorithm>
#include <tuple>

namespace tmacut {

namespace {

struct Pending {
  size_t p, q;
  Point value;
};

// Two rows and columns of padding on each side repeat the nearest edge cell.
CellTable padded_copy(const CellTable& table) {
  const size_t rows = table.size();
  const size_t cols = table.front().size();
  CellTable padded(rows + 4, std::vector<Cell>(cols + 4));
  for (size_t p = 0; p < rows + 4; ++p) {
    const size_t r = std::min(std::max(p, size_t{2}) - 2, rows - 1);
    for (size_t q = 0; q < cols + 4; ++q) {
      const size_t c = std::min(std::max(q, size_t{2}) - 2, cols - 1);
      padded[p][q] = table[r][c];
    }
  }
  return padded;
}

}  // namespace

CellTable estimate_missing_cells(const CellTable& table, const Frame& frame) {
  if (table.empty() || table.front().empty()) return table;
  const size_t rows = table.size();
  const size_t cols = table.front().size();
  CellTable padded = padded_copy(table);
  const auto midpoint = [](const Cell& a, const Cell& b) {
    return Point{(a->x + b->x) / 2, (a->y + b->y) / 2};
  };
  const auto write_all = [&](const std::vector<Pending>& pending) {
    for (const Pending& entry : pending) padded[entry.p][entry.q] = entry.value;
  };
  // An iteration that writes nothing leaves the state as it is, so the rest of
  // its stage would write nothing either.
  const uint64_t iterations = static_cast<uint64_t>(rows) * cols;

  for (uint64_t iteration = 0; iteration < iterations; ++iteration) {
    bool wrote = false;
    // Scan A: all four neighbours, written at once. The cells are filled in
    // place, row by row and left to right, so a cell filled here already
    // counts as a neighbour for the cells after it in this same scan: the
    // results depend on this order, and it must stay as it is.
    for (size_t p = 2; p <= rows + 1; ++p) {
      for (size_t q = 2; q <= cols + 1; ++q) {
        if (padded[p][q]) continue;
        const Cell &up = padded[p - 1][q], &down = padded[p + 1][q];
        const Cell &left = padded[p][q - 1], &right = padded[p][q + 1];
        if (up && down && left && right) {
          padded[p][q] = Point{(left->x + right->x) / 2, (up->y + down->y) / 2};
          wrote = true;
        }
      }
    }
    // Scan B: one pair of opposite neighbours, written after the scan.
    std::vector<Pending> pending;
    for (size_t p = 2; p <= rows + 1; ++p) {
      for (size_t q = 2; q <= cols + 1; ++q) {
        if (padded[p][q]) continue;
        const Cell &up = padded[p - 1][q], &down = padded[p + 1][q];
        const Cell &left = padded[p][q - 1], &right = padded[p][q + 1];
        if (up && down) {
          pending.push_back({p, q, midpoint(up, down)});
        } else if (left && right) {
          pending.push_back({p, q, midpoint(left, right)});
        }
      }
    }
    write_all(pending);
    if (!wrote && pending.empty()) break;
  }

  for (uint64_t iteration = 0; iteration < iterations; ++iteration) {
    std::vector<Pending> pending;
    for (size_t p = 2; p <= rows + 1; ++p) {
      for (size_t q = 2; q <= cols + 1; ++q) {
        if (padded[p][q]) continue;
        const std::tuple<const Cell&, const Cell&> pairs[] = {
            {padded[p][q + 1], padded[p][q + 2]},  // right
            {padded[p][q - 1], padded[p][q - 2]},  // left
            {padded[p + 1][q], padded[p + 2][q]},  // below
            {padded[p - 1][q], padded[p - 2][q]},  // above
        };
        for (const auto& [near, far] : pairs) {
          if (!near || !far || *near == *far) continue;
          const int64_t x = 2 * static_cast<int64_t>(near->x) - static_cast<int64_t>(far->x);
          const int64_t y = 2 * static_cast<int64_t>(near->y) - static_cast<int64_t>(far->y);
          const Point clamped{
              static_cast<uint32_t>(std::clamp<int64_t>(x, 0, int64_t{frame.width} - 1)),
              static_cast<uint32_t>(std::clamp<int64_t>(y, 0, int64_t{frame.height} - 1))};
          pending.push_back({p, q, clamped});
          break;
        }
      }
    }
    write_all(pending);
    if (pending.empty()) break;
  }

  CellTable estimated = table;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      if (!estimated[r][c]) estimated[r][c] = padded[r + 2][c + 2];
    }
  }
  return estimated;
}

}  // namespace tmacut
