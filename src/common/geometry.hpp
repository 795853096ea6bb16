#pragma once
#include <cmath>
#include <cstdint>

namespace tmacut {

// A pixel position in the working image: x to the right, y downwards.
struct Point {
  uint32_t x = 0;
  uint32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A position anywhere on a slide, between pixels too: a core's centre or a
// grid's place, in the units of the slide or grid it belongs to; and a step
// between two, with the arithmetic of both.
struct Position {
  double x = 0, y = 0;
};
inline Position operator-(Position a, Position b) {
  return {a.x - b.x, a.y - b.y};
}
inline Position operator+(Position a, Position b) {
  return {a.x + b.x, a.y + b.y};
}
inline Position operator*(double k, Position a) {
  return {k * a.x, k * a.y};
}
// Plain square roots: positions in pixels neither overflow nor underflow.
inline double length(Position a) {
  return std::sqrt(a.x * a.x + a.y * a.y);
}

// The geometry that detection, grid and export share: the working image's
// size and the divisor that maps it onto the full-resolution slide (working
// pixel (x, y) is the top-left pixel of block (x divisor, y divisor)).
struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t divisor = 1;
};

// A width and a height in pixels.
struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
};

// 8-bit RGB pixels, row-major without gaps, seen and not owned: the bytes of
// pixel (x, y) start at 3 * (y * width + x).
struct RgbView {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace tmacut
