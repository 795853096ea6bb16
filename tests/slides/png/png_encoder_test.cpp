/*
 * Encodes generated RGB images and checks three things: the decoded file gives back size, format
 * and pixels, an encoder used before gives the same bytes as a new one, and an image without
 * pixels is refused. The output vector belongs to the caller and is passed in again between calls,
 * so what an earlier image left in it must not show.
 */
#include "slides/png/png_encoder.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

#include "support/png_fixtures.hpp"

namespace tmacut {
namespace {

// Every written file decodes with libspng, checksums included, to the pixels
// it was given: smooth, noisy and flat images of awkward shapes, every level.
TEST(PngEncoder, RoundTripsThroughLibspng) {
  uint32_t seed = 1;
  for (const auto& [width, height] :
       {std::pair{1u, 1u}, {1u, 300u}, {517u, 3u}, {64u, 64u}, {301u, 299u}}) {
    for (int pattern = 0; pattern < 3; ++pattern) {
      std::vector<uint8_t> pixels(3 * static_cast<size_t>(width) * height);
      for (size_t i = 0; i < pixels.size(); ++i) {
        // The product wraps modulo 2^32. The seed runs on across images, so each noisy image
        // differs yet repeats from run to run.
        seed = seed * 1664525u + 1013904223u;
        // Pattern 1 is column plus row, the same for a pixel's three samples. At width 64, i = 389
        // is pixel 129, column 1 and row 2, so 3.
        pixels[i] = pattern == 0   ? static_cast<uint8_t>(seed >> 24)
                    : pattern == 1 ? static_cast<uint8_t>(i / 3 % width + i / (3 * width))
                                   : 255;
      }
      for (const int level : {1, kCellCompressionLevel, 6, 12}) {
        PngEncoder encoder(level);
        std::vector<uint8_t> png;
        ASSERT_TRUE(encoder.encode(pixels.data(), width, height, png));
        testing::ReadPng decoded;
        ASSERT_NO_THROW(decoded = testing::read_png_bytes(std::string(png.begin(), png.end())));
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
        EXPECT_EQ(decoded.colour_type, SPNG_COLOR_TYPE_TRUECOLOR);
        EXPECT_EQ(decoded.bit_depth, 8);
        EXPECT_EQ(decoded.pixels, pixels)
            << width << " x " << height << ", pattern " << pattern << ", level " << level;
      }
    }
  }
}

TEST(PngEncoder, ReusedForManyCellsItGivesWhatAFreshOneGives) {
  PngEncoder reused;
  std::vector<uint8_t> first, again, fresh;
  const std::vector<uint8_t> big(3 * 200 * 150, 77), small(3 * 5 * 4, 9);
  ASSERT_TRUE(reused.encode(small.data(), 5, 4, first));
  // The larger image goes into the same vector first, so leftover bytes or encoder state would
  // spoil the comparison below.
  ASSERT_TRUE(reused.encode(big.data(), 200, 150, again));
  ASSERT_TRUE(reused.encode(small.data(), 5, 4, again));
  ASSERT_TRUE(PngEncoder().encode(small.data(), 5, 4, fresh));
  EXPECT_EQ(again, first);
  EXPECT_EQ(again, fresh);
}

TEST(PngEncoder, RefusesAnImageWithoutPixels) {
  std::vector<uint8_t> png;
  EXPECT_FALSE(PngEncoder().encode(nullptr, 0, 5, png));
}

}  // namespace
}  // namespace tmacut
