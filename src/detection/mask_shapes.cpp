#include "detection/mask_shapes.hpp"

#include <algorithm>
#include <limits>

namespace tmacut {

namespace {

// Whether any (or every) pixel of each (2 radius + 1)-wide window along a
// line is set, the window clipped to the line: a running count of the set
// pixels in the window. `every` asks for a full window of 2 radius + 1 set
// pixels, so that a window reaching past the line's end is never full.
void line_window(const uint8_t* in, uint8_t* out, size_t n, size_t stride, uint32_t radius,
                 bool every) {
  const size_t side = 2 * static_cast<size_t>(radius) + 1;
  size_t count = 0;
  for (size_t x = 0; x < std::min<size_t>(radius, n); ++x) count += in[x * stride];
  for (size_t x = 0; x < n; ++x) {
    if (x + radius < n) count += in[(x + radius) * stride];
    if (x > radius) count -= in[(x - radius - 1) * stride];
    out[x * stride] = every ? count == side : count > 0;
  }
}

// The same along every column at once, row by row, so that memory is read
// as it lies: each column keeps its own running count, added to and taken
// from exactly as line_window does along one line.
void column_windows(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height,
                    uint32_t radius, bool every) {
  const size_t side = 2 * static_cast<size_t>(radius) + 1;
  const size_t w = width;
  std::vector<uint32_t> count(w, 0);
  for (size_t y = 0; y < std::min<size_t>(radius, height); ++y)
    for (size_t x = 0; x < w; ++x) count[x] += in[y * w + x];
  for (size_t y = 0; y < height; ++y) {
    if (y + radius < height) {
      const uint8_t* entering = in + (y + radius) * w;
      for (size_t x = 0; x < w; ++x) count[x] += entering[x];
    }
    if (y > radius) {
      const uint8_t* leaving = in + (y - radius - 1) * w;
      for (size_t x = 0; x < w; ++x) count[x] -= leaving[x];
    }
    uint8_t* row = out + y * w;
    for (size_t x = 0; x < w; ++x) row[x] = every ? count[x] == side : count[x] > 0;
  }
}

// The same over every square: rows, then columns (a square is the product
// of its row and column windows).
Mask square_filter(const Mask& mask, uint32_t radius, bool every) {
  const uint32_t w = mask.width, h = mask.height;
  Mask rows{w, h, LargeVector<uint8_t>(mask.set.size())};
  for (uint32_t y = 0; y < h; ++y) {
    const size_t at = static_cast<size_t>(y) * w;
    line_window(mask.set.data() + at, rows.set.data() + at, w, 1, radius, every);
  }
  Mask out{w, h, LargeVector<uint8_t>(mask.set.size())};
  column_windows(rows.set.data(), out.set.data(), w, h, radius, every);
  return out;
}

// Squared distance along one line (Felzenszwalb and Huttenlocher's lower
// envelope of parabolas): f holds the squared distances so far, 0 where
// unset, "infinite" where not yet reached.
void distance_line(std::vector<int64_t>& f, std::vector<int64_t>& d, std::vector<int64_t>& v,
                   std::vector<double>& z, size_t n) {
  constexpr int64_t kInfinite = std::numeric_limits<int32_t>::max();
  size_t k = 0;
  v[0] = 0;
  z[0] = -1e300;
  z[1] = 1e300;
  for (size_t q = 1; q < n; ++q) {
    if (f[q] >= kInfinite) continue;
    if (f[static_cast<size_t>(v[k])] >= kInfinite) {
      v[k] = static_cast<int64_t>(q);
      continue;
    }
    for (;;) {
      const int64_t p = v[k];
      const double s = static_cast<double>((f[q] + static_cast<int64_t>(q * q)) -
                                           (f[static_cast<size_t>(p)] + p * p)) /
                       static_cast<double>(2 * (static_cast<int64_t>(q) - p));
      if (s <= z[k] && k > 0) {
        --k;
        continue;
      }
      ++k;
      v[k] = static_cast<int64_t>(q);
      z[k] = s;
      z[k + 1] = 1e300;
      break;
    }
  }
  if (f[static_cast<size_t>(v[0])] >= kInfinite) {
    for (size_t q = 0; q < n; ++q) d[q] = kInfinite;
    return;
  }
  k = 0;
  for (size_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<double>(q)) ++k;
    const int64_t p = v[k];
    const int64_t dq = static_cast<int64_t>(q) - p;
    d[q] = dq * dq + f[static_cast<size_t>(p)];
  }
}

}  // namespace

Mask dilated(const Mask& mask, uint32_t radius) {
  return square_filter(mask, radius, false);
}

Mask eroded(const Mask& mask, uint32_t radius) {
  return square_filter(mask, radius, true);
}

Mask closed(const Mask& mask, uint32_t radius) {
  Mask out = eroded(dilated(mask, radius), radius);
  for (size_t i = 0; i < out.set.size(); ++i) out.set[i] |= mask.set[i];
  return out;
}

Mask holes_filled(const Mask& mask, uint64_t largest_hole) {
  const uint32_t w = mask.width, h = mask.height;
  Mask out = mask;
  LargeVector<uint8_t> reached(mask.set.size());
  std::vector<size_t> stack;
  const auto push = [&](size_t i) {
    if (!mask.set[i] && !reached[i]) {
      reached[i] = 1;
      stack.push_back(i);
    }
  };
  for (uint32_t x = 0; x < w; ++x) {
    push(x);
    if (h > 0) push(static_cast<size_t>(h - 1) * w + x);
  }
  for (uint32_t y = 0; y < h; ++y) {
    push(static_cast<size_t>(y) * w);
    if (w > 0) push(static_cast<size_t>(y) * w + w - 1);
  }
  while (!stack.empty()) {
    const size_t i = stack.back();
    stack.pop_back();
    const uint32_t x = static_cast<uint32_t>(i % w), y = static_cast<uint32_t>(i / w);
    if (x > 0) push(i - 1);
    if (x + 1 < w) push(i + 1);
    if (y > 0) push(i - w);
    if (y + 1 < h) push(i + w);
  }
  if (largest_hole == UINT64_MAX) {
    for (size_t i = 0; i < out.set.size(); ++i)
      if (!reached[i]) out.set[i] = 1;
    return out;
  }
  // Each hole measured on its own: its 4-connected unset pixels.
  std::vector<size_t> hole;
  for (size_t start = 0; start < out.set.size(); ++start) {
    if (mask.set[start] || reached[start]) continue;
    hole.clear();
    reached[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t i = stack.back();
      stack.pop_back();
      hole.push_back(i);
      const uint32_t x = static_cast<uint32_t>(i % w), y = static_cast<uint32_t>(i / w);
      push(x > 0 ? i - 1 : i);
      push(x + 1 < w ? i + 1 : i);
      push(y > 0 ? i - w : i);
      push(y + 1 < h ? i + w : i);
    }
    if (hole.size() <= largest_hole)
      for (const size_t i : hole) out.set[i] = 1;
  }
  return out;
}

Components connected_components(const Mask& mask) {
  const uint32_t w = mask.width, h = mask.height;
  Components components;
  components.label = LargeVector<uint32_t>(mask.set.size());
  std::vector<size_t> stack;
  for (size_t start = 0; start < mask.set.size(); ++start) {
    if (!mask.set[start] || components.label[start] != 0) continue;
    const uint32_t label = ++components.count;
    components.label[start] = label;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t i = stack.back();
      stack.pop_back();
      const int64_t x = static_cast<int64_t>(i % w), y = static_cast<int64_t>(i / w);
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const int64_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const size_t j = static_cast<size_t>(ny) * w + static_cast<size_t>(nx);
          if (mask.set[j] && components.label[j] == 0) {
            components.label[j] = label;
            stack.push_back(j);
          }
        }
      }
    }
  }
  return components;
}

LargeVector<uint32_t> squared_distance_to_background(const Mask& mask) {
  constexpr int64_t kInfinite = std::numeric_limits<int32_t>::max();
  const uint32_t w = mask.width, h = mask.height;
  LargeVector<uint32_t> out(mask.set.size());
  if (w == 0 || h == 0) return out;
  // Along each column, the distance to the nearest unset pixel (outside the
  // image counts as unset): two sweeps down and up the rows, in row order,
  // so that memory is read as it lies.
  LargeVector<uint32_t> column(mask.set.size());
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* set = mask.set.data() + static_cast<size_t>(y) * w;
    uint32_t* g = column.data() + static_cast<size_t>(y) * w;
    const uint32_t* above = y == 0 ? nullptr : g - w;
    for (uint32_t x = 0; x < w; ++x) g[x] = set[x] ? (above ? above[x] : 0) + 1 : 0;
  }
  // The row below the image is unset: the last row's set pixels are 1 from it.
  uint32_t* last = column.data() + static_cast<size_t>(h - 1) * w;
  for (uint32_t x = 0; x < w; ++x) last[x] = std::min(last[x], 1u);
  for (uint32_t y = h - 1; y-- > 0;) {
    uint32_t* g = column.data() + static_cast<size_t>(y) * w;
    const uint32_t* below = g + w;
    for (uint32_t x = 0; x < w; ++x) g[x] = std::min(g[x], below[x] + 1);
  }
  // Then along each row, the lower envelope of the columns' parabolas, the
  // row framed by an unset pixel on each side.
  const size_t n = static_cast<size_t>(w) + 2;
  std::vector<int64_t> f(n), d(n), v(n);
  std::vector<double> z(n + 1);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* g = column.data() + static_cast<size_t>(y) * w;
    f[0] = f[n - 1] = 0;
    for (uint32_t x = 0; x < w; ++x) {
      const int64_t distance = g[x];
      f[x + 1] = distance >= kInfinite ? kInfinite : distance * distance;
    }
    distance_line(f, d, v, z, n);
    uint32_t* row = out.data() + static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(d[x + 1]);
  }
  return out;
}

}  // namespace tmacut
