#include "preparation/lanczos_reduce.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "preparation/make_working_image.hpp"
#include "support/png_fixtures.hpp"

namespace tmacut {
namespace {

// The reduction as first written: the whole vertical pass into a float image,
// then the whole horizontal pass. The row-at-a-time version must match it.
std::vector<uint8_t> two_pass_reference(const DecodedImage& in, uint32_t out_w, uint32_t out_h) {
  const auto vertical = resample_taps(in.height, out_h);
  const auto horizontal = resample_taps(in.width, out_w);
  std::vector<float> middle(3 * static_cast<size_t>(in.width) * out_h);
  for (uint32_t y = 0; y < out_h; ++y) {
    for (uint32_t x = 0; x < in.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (size_t k = 0; k < vertical[y].weights.size(); ++k) {
          const size_t row = vertical[y].first + k;
          sum = sum + vertical[y].weights[k] * static_cast<float>(in.pixels[3 * (row * in.width + x) + c]);
        }
        middle[3 * (static_cast<size_t>(y) * in.width + x) + c] = sum;
      }
    }
  }
  std::vector<uint8_t> out(3 * static_cast<size_t>(out_w) * out_h);
  for (uint32_t y = 0; y < out_h; ++y) {
    for (uint32_t x = 0; x < out_w; ++x) {
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (size_t k = 0; k < horizontal[x].weights.size(); ++k) {
          const size_t column = horizontal[x].first + k;
          sum = sum + horizontal[x].weights[k] * middle[3 * (static_cast<size_t>(y) * in.width + column) + c];
        }
        out[3 * (static_cast<size_t>(y) * out_w + x) + c] = to_byte(sum);
      }
    }
  }
  return out;
}

std::vector<uint8_t> reduce(const DecodedImage& in, uint32_t out_w, uint32_t out_h) {
  std::vector<uint8_t> out(3 * static_cast<size_t>(out_w) * out_h);
  lanczos_reduce_rows(in.pixels.data(), in.width, in.height, out_w, out_h,
                      [&](uint32_t y, const uint8_t* row) {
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
  const std::pair<float, int> cases[] = {{-3.2f, 0}, {-0.5f, 0}, {0.49f, 0}, {0.5f, 1},     {1.5f, 2},
                                         {2.5f, 3},  {254.5f, 255}, {255.4f, 255}, {300.0f, 255}};
  for (const auto& [value, byte] : cases) EXPECT_EQ(to_byte(value), byte) << value;
}

TEST(Lanczos, RowAtATimeMatchesTheTwoPassReference) {
  uint32_t seed = 12345;
  for (const auto& [w, h, n] : {std::tuple{37u, 29u, 2u}, {53u, 11u, 3u}, {64u, 64u, 7u}, {9u, 40u, 4u}}) {
    DecodedImage in = testing::flat_image(w, h, 0, 0, 0);
    for (uint8_t& byte : in.pixels) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    EXPECT_EQ(reduce(in, w / n, h / n), two_pass_reference(in, w / n, h / n)) << w << "x" << h;
  }
}

TEST(Lanczos, WorkingImageIsTheLumaOfTheReduction) {
  DecodedImage in = testing::flat_image(2000, 6, 0, 0, 0);
  for (size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = static_cast<uint8_t>(i % 251);
  const WorkingImage working = make_working_image(in, 2);
  const auto reduced = two_pass_reference(in, 1000, 3);
  ASSERT_EQ(working.luma.size(), 3000u);
  for (size_t p = 0; p < working.luma.size(); ++p) {
    ASSERT_EQ(working.luma[p], luma_of(reduced[3 * p], reduced[3 * p + 1], reduced[3 * p + 2]));
  }
}

}  // namespace
}  // namespace tmacut
