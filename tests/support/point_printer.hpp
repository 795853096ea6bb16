#pragma once
#include <ostream>

#include "common/geometry.hpp"

namespace tmacut {

// Lets test expectations print positions as (x, y).
inline void PrintTo(const Point& point, std::ostream* out) {
  *out << "(" << point.x << ", " << point.y << ")";
}

}  // namespace tmacut
