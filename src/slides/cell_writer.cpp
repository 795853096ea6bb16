/*
 * Turns squares into PNG files: the pixels are composed into the caller's scratch, encoded there
 * and written out, with an encoding or writing error returned. The writer itself is not changed by
 * this, so threads can share it as long as each brings its own scratch.
 */
#include "slides/cell_writer.hpp"

#include <algorithm>
#include <cmath>

#include "common/failure.hpp"

namespace tmacut {

PngCellWriter::PngCellWriter(Compose compose, double factor, uint32_t pixels_per_metre_across,
                             uint32_t pixels_per_metre_down)
    : compose_(std::move(compose)),
      factor_(factor),
      per_metre_across_(pixels_per_metre_across),
      per_metre_down_(pixels_per_metre_down) {}

uint32_t scaled_side(const CellSquare& square, double factor) {
  // Rounding up keeps this a bound for a source that rounds to nearest: a side of 5 at factor 0.25
  // is 1.25, so 2 here and 1 there.
  return std::max<uint32_t>(static_cast<uint32_t>(std::ceil(square.side * factor)), 1);
}

uint32_t PngCellWriter::side_of(const CellSquare& square) const {
  return scaled_side(square, factor_);
}

Expected<void> PngCellWriter::write(const CellSquare& square, const std::string& /*name*/,
                                    TemporaryFile& file, CellScratch& scratch) const {
  compose_(square, scratch.image);
  // Cells keep the slide's pixel size.
  scratch.encoder.set_pixels_per_metre(per_metre_across_, per_metre_down_);
  // The side comes from the composed image, since `side_of` gives only an upper bound.
  if (Expected<void> encoded = scratch.encoder.encode(
          scratch.image.pixels.data(), scratch.image.side, scratch.image.side, scratch.bytes);
      !encoded)
    return encoded;
  if (const int error = file.write(scratch.bytes.data(), scratch.bytes.size()); error != 0)
    return unexpected(os_error_text(error));
  return {};
}

PngCellWriter png_cells_of(const DecodedImage& decoded) {
  return PngCellWriter([&decoded](const CellSquare& square,
                                  CellImage& cell) { compose_cell_image(decoded, square, cell); },
                       1, decoded.pixels_per_metre_across, decoded.pixels_per_metre_down);
}

std::shared_ptr<const CellWriter> keeping(std::shared_ptr<const void> kept,
                                          std::shared_ptr<const CellWriter> writer) {
  // Members go in reverse order: the writer first, then what it reads.
  struct Kept {
    std::shared_ptr<const void> kept;
    std::shared_ptr<const CellWriter> writer;
  };
  const auto both = std::make_shared<const Kept>(Kept{std::move(kept), std::move(writer)});
  // The returned pointer addresses the writer but shares ownership of the whole `Kept`, so the
  // last copy to go releases both.
  return std::shared_ptr<const CellWriter>(both, both->writer.get());
}

}  // namespace tmacut
