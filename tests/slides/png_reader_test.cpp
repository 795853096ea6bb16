/*
 * Writes a small patterned PNG to a temporary directory, reads it back through the reader and
 * compares the slide, its description and one cut cell with the image in memory. The slide is
 * decoded before the cell is cut.
 */
#include "slides/png_reader.hpp"

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "slides/compose_cell_image.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

TEST(PngReader, ReadsAndCutsAPngAsTheDecoderDoes) {
  const testing::TempDir dir;
  const std::string path = (dir.path() / "slide.png").string();
  const DecodedImage image = testing::patterned_image(40, 30);
  testing::write_rgb_png_file(path, image);
  const std::unique_ptr<SlideReader> reader = png_reader(path);
  const DecodedSlide decoded = reader->decode(nullptr);
  EXPECT_EQ(std::vector<uint8_t>(decoded.image.data(), decoded.image.data() + 3 * 40 * 30),
            std::vector<uint8_t>(image.data(), image.data() + 3 * 40 * 30));
  EXPECT_EQ(decoded.description.scale, 1.0);
  EXPECT_EQ(decoded.description.text, "");
  EXPECT_FALSE(decoded.description.fluorescence);
  EXPECT_FALSE(reader->cuts_elsewhere());
  EXPECT_EQ(reader->cell_extension(), ".png");
  // A square reaching past the corner: white there, the slide's pixels inside.
  const CellSquare square{-3, 20, 16};
  // The square covers columns -3 to 12 and rows 20 to 35 of a 40 x 30 image, so its first 3
  // columns and last 6 rows lie outside.
  const CellPixels cell = reader->cut_cell(square);
  EXPECT_EQ(cell.side, 16u);
  EXPECT_EQ(cell.samples, compose_cell_image(image, square).pixels);
  // This reader cuts PNG cells only, so asking for another format must stop with a failure.
  EXPECT_THROW(reader->set_cell_format(CellFormat::ome_tiff), FailureStop);
}

}  // namespace
}  // namespace tmacut
