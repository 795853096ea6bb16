#include "preparation/prepare_slide.hpp"

#include <gtest/gtest.h>

#include "slides/png/decode_input_image.hpp"
#include "support/failure_message.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

DecodedImage noise(uint32_t width, uint32_t height, uint32_t seed) {
  DecodedImage image = testing::flat_image(width, height, 0, 0, 0);
  for (uint8_t& byte : image.pixels)
    byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return image;
}

// The reduction made while decoding must equal the one made from the whole
// image, for every divisor, odd sizes, and interlaced files (decoded whole).
TEST(PrepareSlide, StreamedReductionEqualsTheWholeImageOne) {
  testing::TempDir dir;
  for (uint32_t divisor = 2; divisor <= 12; ++divisor) {
    for (const bool interlaced : {false, true}) {
      if (interlaced && divisor % 4 != 0) continue;
      const uint32_t width = 1000 * divisor + 2 * divisor - 1;  // leaves a ragged column
      const uint32_t height = 4 * divisor + 3;
      const DecodedImage image = noise(width, height, divisor);
      const auto path = dir / "slide.png";
      testing::write_file(
          path,
          testing::encode_png(width, height, testing::PngLayout{2, 8, false, interlaced},
                              std::vector<uint16_t>(image.pixels.begin(), image.pixels.end())));
      const PreparedSlide slide = prepare_slide(path.string());
      const WorkingImage whole = make_working_image(decode_input_image(path.string()));
      EXPECT_EQ(slide.decoded.pixels, image.pixels) << divisor;
      EXPECT_EQ(slide.working.divisor, divisor);
      EXPECT_EQ(slide.working.width, whole.width);
      EXPECT_EQ(slide.working.height, whole.height);
      EXPECT_EQ(slide.working.luma, whole.luma)
          << "divisor " << divisor << (interlaced ? ", interlaced" : "");
    }
  }
}

TEST(PrepareSlide, ReportsDecodingFailuresBeforeTheSize) {
  testing::TempDir dir;
  // Too small to process and truncated: the decoder's report comes first, as
  // when the image is decoded before it is measured.
  std::string small = testing::png_of_image(noise(999, 999, 3));
  testing::write_file(dir / "cut.png", small.substr(0, small.size() / 2));
  EXPECT_NE(testing::failure_message([&] {
              prepare_slide((dir / "cut.png").string());
            }).find("as a PNG image"),
            std::string::npos);
  testing::write_file(dir / "small.png", small);
  EXPECT_EQ(testing::failure_message([&] { prepare_slide((dir / "small.png").string()); }),
            kCannotProcess);
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// Found by fuzzing: a decode that fails part way freed the image while the
// reducing thread was still reading published rows. The sanitizer build
// catches any read after the buffer is gone.
TEST(PrepareSlide, ADecodeFailingMidwayLeavesNothingReadingItsRows) {
  const std::string png = testing::png_of_image(noise(2003, 1500, 11));
  for (const size_t cut : {png.size() / 5, png.size() / 2, png.size() - 40}) {
    const std::string truncated = png.substr(0, cut);
    const std::string message = testing::failure_message([&] {
      prepare_slide(reinterpret_cast<const uint8_t*>(truncated.data()), truncated.size(),
                    "input/x.png");
    });
    EXPECT_NE(message.find("cannot decode \"input/x.png\" as a PNG image"), std::string::npos)
        << message;
  }
}

}  // namespace
}  // namespace tmacut
