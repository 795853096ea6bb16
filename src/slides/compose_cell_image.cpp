/*
 * Cuts a square from the decoded slide by clipping it to the image and letting `fill_cell` copy
 * the rows that remain.
 */
#include "slides/compose_cell_image.hpp"

#include <algorithm>
#include <cstring>

namespace tmacut {

CellImage compose_cell_image(const DecodedImage& decoded, const CellSquare& square) {
  CellImage cell;
  compose_cell_image(decoded, square, cell);
  return cell;
}

SquareInside square_inside(const CellSquare& square, uint32_t width, uint32_t height) {
  const int64_t side = square.side;
  // With width 100 and side 10, left -3 gives columns [3, 10) and left 95 gives [0, 5); left 120
  // gives an end of -20, which counts as empty.
  return SquareInside{std::max<int64_t>(0, -square.left),
                      std::min<int64_t>(side, static_cast<int64_t>(width) - square.left),
                      std::max<int64_t>(0, -square.top),
                      std::min<int64_t>(side, static_cast<int64_t>(height) - square.top)};
}

void compose_cell_image(const DecodedImage& decoded, const CellSquare& square, CellImage& cell) {
  const SquareInside inside = square_inside(square, decoded.width, decoded.height);
  fill_cell(
      square, inside,
      [&](int64_t y) {
        // Called only for rows inside the image, so the casts never see a negative value.
        return decoded.data() + 3 * (static_cast<size_t>(y) * decoded.width +
                                     static_cast<size_t>(square.left + inside.first_x));
      },
      cell);
}

}  // namespace tmacut
