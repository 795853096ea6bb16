#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/expected.hpp"
#include "common/temporary_file.hpp"
#include "slides/cell_square.hpp"
#include "slides/compose_cell_image.hpp"
#include "slides/decoded_image.hpp"
#include "slides/png/png_encoder.hpp"

namespace tmacut {

// What a thread writing cells keeps from one cell to the next.
struct CellScratch {
  CellImage image;
  PngEncoder encoder;
  std::vector<uint8_t> bytes;
};

// How the cells' files are made, on several threads at once: a square of the
// slide's pixels encoded as PNG (PngCellWriter), or a file the writer makes
// as it goes, such as an OME-TIFF of every channel of a scan.
class CellWriter {
 public:
  virtual ~CellWriter() = default;

  // Of the cells' file names.
  virtual std::string extension() const { return ".png"; }
  // Bytes of one pixel of a cell in memory, all channels together.
  virtual uint32_t bytes_per_pixel() const { return 3; }
  // At most the side of the cell made of `square`.
  virtual uint32_t side_of(const CellSquare& square) const { return square.side; }

  // Writes the cell of `square` into `file`, a new, empty file whose name
  // (without its folder) is `name`, or says why it could not. Where the
  // cell's pixels cannot be read (a scan), fails as failure_stop does.
  virtual Expected<void> write(const CellSquare& square, const std::string& name,
                               TemporaryFile& file, CellScratch& scratch) const = 0;
};

// Cells as PNGs of the pixels `compose` gives for a square of the decoded
// slide: the slide's own, or the same place of another copy of it `factor`
// times as fine. They carry the pixel density given (0: none).
class PngCellWriter final : public CellWriter {
 public:
  using Compose = std::function<void(const CellSquare& square, CellImage& cell)>;
  explicit PngCellWriter(Compose compose, double factor = 1, uint32_t pixels_per_metre_across = 0,
                         uint32_t pixels_per_metre_down = 0);

  uint32_t side_of(const CellSquare& square) const override;
  Expected<void> write(const CellSquare& square, const std::string& name, TemporaryFile& file,
                       CellScratch& scratch) const override;

  // The cell's pixels, as they are encoded.
  void compose(const CellSquare& square, CellImage& cell) const { compose_(square, cell); }

 private:
  Compose compose_;
  double factor_;
  uint32_t per_metre_across_, per_metre_down_;
};

// At most the side of a cell cut from a copy of the slide `factor` times as
// fine as the decoded slide, of `square` there: at least one pixel.
uint32_t scaled_side(const CellSquare& square, double factor);

// Cells cut from the decoded slide, which must outlive the writer.
PngCellWriter png_cells_of(const DecodedImage& decoded);

// `writer`, keeping alive what it reads (a decoded slide, a scan's level, a
// layout of planes) for as long as it lives: `kept` goes after it.
std::shared_ptr<const CellWriter> keeping(std::shared_ptr<const void> kept,
                                          std::shared_ptr<const CellWriter> writer);

}  // namespace tmacut
