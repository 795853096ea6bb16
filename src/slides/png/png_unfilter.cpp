#include "slides/png/png_unfilter.hpp"

#include <cstdlib>
#include <cstring>

namespace tmacut {

namespace {

inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Sub, Average and Paeth depend on the pixel to the left, so the bytes of
// one pixel are done together and pixels one after another, one loop per
// filter so that nothing but the arithmetic is in it; `Bpp` known at compile
// time lets the compiler keep a pixel in registers. (An SSE2 version, a pixel
// per vector, measured slower: the chain from one pixel to the next is the
// cost, not the arithmetic.)
template <size_t Bpp, typename Predict>
void unfilter_with(const uint8_t* filtered, const uint8_t* above, uint8_t* row, size_t length,
                   Predict predict) {
  unsigned left[Bpp] = {}, above_left[Bpp] = {};
  for (size_t x = 0; x < length; x += Bpp) {
    for (size_t k = 0; k < Bpp; ++k) {
      const unsigned up = above[x + k];
      const unsigned value = (filtered[x + k] + predict(left[k], up, above_left[k])) & 0xffu;
      row[x + k] = static_cast<uint8_t>(value);
      left[k] = value;
      above_left[k] = up;
    }
  }
}

template <size_t Bpp>
void unfilter_dependent(uint8_t filter, const uint8_t* filtered, const uint8_t* above, uint8_t* row,
                        size_t length) {
  if (filter == 1) {
    unfilter_with<Bpp>(filtered, above, row, length,
                       [](unsigned a, unsigned, unsigned) { return a; });
  } else if (filter == 3) {
    unfilter_with<Bpp>(filtered, above, row, length,
                       [](unsigned a, unsigned b, unsigned) { return (a + b) >> 1; });
  } else {
    unfilter_with<Bpp>(filtered, above, row, length, [](unsigned a, unsigned b, unsigned c) {
      return unsigned{paeth(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c))};
    });
  }
}

}  // namespace

bool unfilter_row(uint8_t filter, const uint8_t* filtered, const uint8_t* above, uint8_t* row,
                  size_t length, size_t bpp) {
  switch (filter) {
    case 0:
      if (length > 0) std::memcpy(row, filtered, length);  // an empty row may have no buffer
      return true;
    case 2:
      for (size_t x = 0; x < length; ++x) row[x] = static_cast<uint8_t>(filtered[x] + above[x]);
      return true;
    case 1:
    case 3:
    case 4:
      if (bpp == 3 && length % 3 == 0) {
        unfilter_dependent<3>(filter, filtered, above, row, length);
        return true;
      }
      if (bpp == 1) {
        unfilter_dependent<1>(filter, filtered, above, row, length);
        return true;
      }
      return unfilter_row_reference(filter, filtered, above, row, length, bpp);
    default:
      return false;
  }
}

bool unfilter_row_reference(uint8_t filter, const uint8_t* filtered, const uint8_t* above,
                            uint8_t* row, size_t length, size_t bpp) {
  if (filter > 4) return false;
  for (size_t x = 0; x < length; ++x) {
    const int a = x >= bpp ? row[x - bpp] : 0;
    const int b = above[x];
    const int c = x >= bpp ? above[x - bpp] : 0;
    int predicted = 0;
    if (filter == 1) predicted = a;
    if (filter == 2) predicted = b;
    if (filter == 3) predicted = (a + b) / 2;
    if (filter == 4) predicted = paeth(a, b, c);
    row[x] = static_cast<uint8_t>(filtered[x] + predicted);
  }
  return true;
}

}  // namespace tmacut
