/*
 * Checks the steps that turn a decoded RGB image into the smaller grey one used for processing:
 * choosing the divisor, weighing the channels and combining both in make_working_image. That
 * function takes the divisor as an argument or, when it is left out, works it out from the image's
 * size. Expected pixels are built from luma_of and the two-pass reference, so those must be right
 * for the last tests to mean anything.
 */
#include "preparation/working_image.hpp"

#include <gtest/gtest.h>

#include "preparation/lanczos_reduce_reference.hpp"
#include "support/failure_message.hpp"
#include "support/png_fixtures.hpp"

namespace tmacut {
namespace {

TEST(ScaleDivisor, BringsTheLargerSideInto1000To1999) {
  struct Case {
    uint32_t w, h, n;
  };
  // The divisor fits the larger side divided by 1000, rounded down: 4500 gives 4 and a side of
  // 1125, and 9998999 gives 9998 and a side of 1000. The smaller side has no say, even at 3
  // pixels.
  const Case cases[] = {
      {1000, 700, 1}, {1999, 1500, 1}, {2000, 1500, 2},    {2999, 100, 2},
      {4500, 3, 4},   {700, 1000, 1},  {3, 9998999, 9998}, {9998999, 9998999, 9998}};
  for (const Case& c : cases) EXPECT_EQ(scale_divisor(c.w, c.h), c.n) << c.w << " x " << c.h;
}

TEST(ScaleDivisor, StopsOutsideTheSupportedRange) {
  // 9999000 is one past the largest side accepted above, and would need a divisor of 9999.
  for (const auto& [w, h] : {std::pair{999u, 999u}, std::pair{0u, 0u}, std::pair{9999000u, 1u},
                             std::pair{1u, 4294967295u}}) {
    EXPECT_EQ(testing::failure_message([&] { scale_divisor(w, h); }), kCannotProcess)
        << w << " x " << h;
  }
}

TEST(Luma, WeighsTheChannelsInIntegerArithmetic) {
  // The single channels give 54, 182 and 18, which add up to 254, yet white gives 255. The
  // weighted channels must therefore be summed before the fraction is dropped.
  EXPECT_EQ(luma_of(255, 255, 255), 255);
  EXPECT_EQ(luma_of(255, 0, 0), 54);
  EXPECT_EQ(luma_of(0, 255, 0), 182);
  EXPECT_EQ(luma_of(0, 0, 255), 18);
  EXPECT_EQ(luma_of(200, 100, 50), 117);
  for (int g = 0; g < 256; ++g) EXPECT_EQ(luma_of(g, g, g), g);
}

TEST(MakeWorkingImage, CopiesWithoutFilteringWhenTheDivisorIsOne) {
  DecodedImage image = testing::flat_image(1000, 3, 0, 0, 0);
  // Neighbouring bytes differ by 7 or 8, modulo 256, so mixing up channels or pixels changes the
  // result.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(i * 7 + i / 5);
  const WorkingImage working = make_working_image(image, 1);
  ASSERT_EQ(working.width, 1000u);
  ASSERT_EQ(working.height, 3u);
  for (size_t p = 0; p < working.luma.size(); ++p) {
    EXPECT_EQ(working.luma[p],
              luma_of(image.pixels[3 * p], image.pixels[3 * p + 1], image.pixels[3 * p + 2]));
  }
}

TEST(MakeWorkingImage, AnEmptySideGivesAnEmptyImage) {
  // 3 rows divided by 4 leave none. This is an empty result, not a failure, and the width is still
  // reported.
  const WorkingImage working = make_working_image(testing::flat_image(4500, 3, 9, 9, 9));
  EXPECT_EQ(working.divisor, 4u);
  EXPECT_EQ(working.width, 1125u);
  EXPECT_EQ(working.height, 0u);
  EXPECT_TRUE(working.luma.empty());
}

TEST(MakeWorkingImage, IsTheLumaOfTheLanczosReduction) {
  DecodedImage in = testing::flat_image(2000, 6, 0, 0, 0);
  // A row is 6000 bytes, which is not a multiple of 251, so the rows start at different values and
  // cannot be swapped unnoticed.
  for (size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = static_cast<uint8_t>(i % 251);
  const WorkingImage working = make_working_image(in, 2);
  const auto reduced = testing::two_pass_reference(in, 1000, 3);
  ASSERT_EQ(working.luma.size(), 3000u);
  for (size_t p = 0; p < working.luma.size(); ++p) {
    // Luma is taken from the reduced bytes, after rounding. Reducing the luma instead could differ
    // by a level.
    ASSERT_EQ(working.luma[p], luma_of(reduced[3 * p], reduced[3 * p + 1], reduced[3 * p + 2]));
  }
}

}  // namespace
}  // namespace tmacut
