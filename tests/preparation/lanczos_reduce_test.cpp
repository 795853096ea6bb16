/*
 * Checks the Lanczos reduction from the kernel outwards: first single weights, then the taps built
 * from them, then whole images. The image tests go through reduce, which gathers the rows handed
 * to its callback into one RGB buffer that can be compared at once. Hand-worked values pin the
 * small cases, and a separate two-pass reference judges the larger ones byte for byte.
 */
#include "preparation/lanczos_reduce.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "preparation/lanczos_reduce_reference.hpp"
#include "support/png_fixtures.hpp"

namespace tmacut {
namespace {

// The row is copied inside the callback, so nothing here relies on the pointer staying valid after
// the call returns.
std::vector<uint8_t> reduce(const DecodedImage& in, uint32_t out_w, uint32_t out_h) {
  std::vector<uint8_t> out(3 * static_cast<size_t>(out_w) * out_h);
  lanczos_reduce_rows(in.view(), Size{out_w, out_h}, [&](uint32_t y, const uint8_t* row) {
    std::copy(row, row + 3 * out_w, out.begin() + 3 * static_cast<size_t>(y) * out_w);
  });
  return out;
}

TEST(Lanczos, KernelValues) {
  EXPECT_EQ(lanczos3(0.0f), 1.0f);
  EXPECT_EQ(lanczos3(3.0f), 0.0f);
  EXPECT_EQ(lanczos3(-3.5f), 0.0f);
  EXPECT_NEAR(lanczos3(1.0f / 3.0f), 0.8103, 1e-4);  // sinc(1/3) sinc(1/9)
  EXPECT_NEAR(lanczos3(1.0f), 0.0f, 1e-6);
  EXPECT_EQ(lanczos3(0.7f), lanczos3(-0.7f));
}

TEST(Lanczos, TwoByTwoToOneAveragesAndRoundsHalvesAwayFromZero) {
  // ratio 2: taps 0 and 1 at -0.25 and +0.25, so both weigh exactly one half.
  const auto taps = resample_taps(2, 1);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].first, 0u);
  EXPECT_EQ(taps[0].weights, (std::vector<float>{0.5f, 0.5f}));
  DecodedImage in = testing::flat_image(2, 2, 0, 0, 0);
  // Green averages to (10 + 10 + 30 + 30) / 4 = 20, and blue to 200.5, which must become 201.
  in.pixels = {0, 10, 200, 1, 10, 201, 0, 30, 200, 1, 30, 201};  // R averages to 0.5
  EXPECT_EQ(reduce(in, 1, 1), (std::vector<uint8_t>{1, 20, 201}));
}

TEST(Lanczos, ThreeToOneWeighsTheCentreAgainstItsNeighbours) {
  // ratio 3, centre 1.5: taps 0, 1, 2 at -1/3, 0, 1/3.
  const auto taps = resample_taps(3, 1);
  ASSERT_EQ(taps[0].weights.size(), 3u);
  const double side = 0.810300;  // lanczos3(1/3)
  EXPECT_NEAR(taps[0].weights[0], side / (1 + 2 * side), 1e-6);
  EXPECT_NEAR(taps[0].weights[1], 1 / (1 + 2 * side), 1e-6);
  DecodedImage in = testing::flat_image(3, 1, 0, 0, 0);
  in.pixels[6] = 255;  // the right pixel's red: 255 * 0.3092 = 78.85
  EXPECT_EQ(reduce(in, 1, 1), (std::vector<uint8_t>{79, 0, 0}));
}

TEST(Lanczos, FilteredValuesAreLimitedThenRoundedHalfAwayFromZero) {
  // Limiting has to come before the result is a byte: -0.5 rounded away from zero would be -1.
  // That 2.5 gives 3 rules out rounding halves to even.
  const std::pair<float, int> cases[] = {{-3.2f, 0},    {-0.5f, 0},    {0.49f, 0},
                                         {0.5f, 1},     {1.5f, 2},     {2.5f, 3},
                                         {254.5f, 255}, {255.4f, 255}, {300.0f, 255}};
  for (const auto& [value, byte] : cases) EXPECT_EQ(to_byte(value), byte) << value;
}

TEST(Lanczos, RowAtATimeMatchesTheTwoPassReference) {
  uint32_t seed = 12345;
  // The divisions below drop the remainder: 37 / 2 gives 18 columns, so the ratio between the
  // sides is not a whole number.
  for (const auto& [w, h, n] :
       {std::tuple{37u, 29u, 2u}, {53u, 11u, 3u}, {64u, 64u, 7u}, {9u, 40u, 4u}}) {
    DecodedImage in = testing::flat_image(w, h, 0, 0, 0);
    // The top byte is taken because the low bits of a generator that wraps at 32 bits repeat after
    // few steps.
    for (uint8_t& byte : in.pixels)
      byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    EXPECT_EQ(reduce(in, w / n, h / n), testing::two_pass_reference(in, w / n, h / n))
        << w << "x" << h;
  }
}

}  // namespace
}  // namespace tmacut
