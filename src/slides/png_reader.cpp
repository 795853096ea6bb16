/*
 * Serves a PNG file as a slide whose cells are cut from its decoded pixels. A plain decode returns
 * its image to the caller and keeps no copy; the cutting calls load one into pixels_ on first use
 * and share it from then on.
 */
#include "slides/png_reader.hpp"

#include <memory>

#include "common/failure.hpp"
#include "slides/compose_cell_image.hpp"
#include "slides/png/decode_input_image.hpp"

namespace tmacut {

namespace {

class PngReader final : public SlideReader {
 public:
  explicit PngReader(std::string path) : path_(std::move(path)) {}

  DecodedSlide decode(DecodeProgress* progress) override {
    return {decode_input_image(path_, progress), {}};
  }
  bool cuts_elsewhere() const override { return false; }

  CellCut cell_cut() override {
    // Called for its effect: pixels_ must be loaded before the next line dereferences it.
    pixels();
    return {keeping(pixels_, std::make_shared<const PngCellWriter>(png_cells_of(*pixels_))), ""};
  }

  CellPixels cut_cell(const CellSquare& square) override { return cell_pixels(pixels(), square); }

  void set_cell_format(CellFormat format) override {
    // PNG is the one format taken, and accepting it changes nothing in the reader.
    if (format != CellFormat::png)
      failure_stop(FailureKind::bad_input,
                   "OME-TIFF cells are cut from scans and arrays; a PNG slide's cells are PNG");
  }

 private:
  const DecodedImage& pixels() {
    if (!pixels_) pixels_ = std::make_shared<const DecodedImage>(decode_input_image(path_));
    return *pixels_;
  }

  std::string path_;
  // Decoded again only to cut from here; shared with the writer cell_cut gives.
  std::shared_ptr<const DecodedImage> pixels_;
};

}  // namespace

CellPixels cell_pixels(const DecodedImage& decoded, const CellSquare& square) {
  CellImage image;
  compose_cell_image(decoded, square, image);
  CellPixels cell;
  cell.side = image.side;
  // The local image is not used after this, so its samples can be moved out.
  cell.samples = std::move(image.pixels);
  return cell;
}

std::unique_ptr<SlideReader> png_reader(const std::string& path) {
  return std::make_unique<PngReader>(path);
}

}  // namespace tmacut
