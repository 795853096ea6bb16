/*
 * Checks how estimate_background reads a slide's background level and which step it picks,
 * automatically or by a forced mode. Each case paints a small flat image with slide_of, a core on
 * a plain background, and compares the level, the step and the description word for word.
 */
#include "preparation/background.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tmacut {
namespace {

// A 40 x 30 working image of `background` with a 12 x 10 core of `core`.
WorkingImage slide_of(std::array<uint8_t, 3> background, std::array<uint8_t, 3> core) {
  WorkingImage working;
  working.width = 40, working.height = 30;
  working.rgb.resize(3 * 40 * 30);
  working.luma.resize(40 * 30);
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      // The core takes 120 of the 1200 pixels and touches no edge, so the background holds both
      // the majority and the whole border.
      const bool in_core = x >= 10 && x < 22 && y >= 8 && y < 18;
      const std::array<uint8_t, 3>& c = in_core ? core : background;
      const size_t at = static_cast<size_t>(y) * 40 + x;
      for (size_t k = 0; k < 3; ++k) working.rgb[3 * at + k] = c[k];
      // Luma comes from the same colour as the three bytes above, so the two planes agree at each
      // pixel.
      working.luma[at] = luma_of(c[0], c[1], c[2]);
    }
  }
  return working;
}

struct BackgroundCase {
  const char* what;
  std::array<uint8_t, 3> background, core;
  BackgroundMode mode;
  Background::Step step;
  const char* description;
};

// Holds no state of its own; it only hands each BackgroundCase to the test body.
class BackgroundRule : public ::testing::TestWithParam<BackgroundCase> {};

// The step the automatic rule takes by the background's own level, and
// what a forced mode does; the core never decides the background.
TEST_P(BackgroundRule, TakesTheStepTheBackgroundCallsFor) {
  const BackgroundCase& c = GetParam();
  const Background found = estimate_background(slide_of(c.background, c.core), c.mode);
  // The background is one flat colour, so the level must match exactly; a core pixel leaking into
  // the estimate could shift it.
  EXPECT_EQ(found.level, c.background);
  EXPECT_EQ(found.step, c.step);
  EXPECT_EQ(found.description(), c.description);
}

using M = BackgroundMode;
using S = Background::Step;
// The cases at 230 and at (240, 240, 229) hold the limit for white: one channel at 229 is enough
// to ask for balancing, though the mean is about 236. The last two force a mode against what the
// level would call for. The description still names the background by its level, so a white slide
// inverted on request reads "white" and then "inverted".
INSTANTIATE_TEST_SUITE_P(
    Slides, BackgroundRule,
    ::testing::Values(BackgroundCase{"white",
                                     {250, 248, 252},
                                     {120, 60, 150},
                                     M::automatic,
                                     S::none,
                                     "background white (250, 248, 252): as it is"},
                      BackgroundCase{"white_at_the_edge",
                                     {230, 230, 230},
                                     {120, 60, 150},
                                     M::automatic,
                                     S::none,
                                     "background white (230, 230, 230): as it is"},
                      BackgroundCase{"grey",
                                     {209, 211, 214},
                                     {120, 60, 150},
                                     M::automatic,
                                     S::balance,
                                     "background grey (209, 211, 214): balanced for detection"},
                      BackgroundCase{"one_channel_below_white",
                                     {240, 240, 229},
                                     {120, 60, 150},
                                     M::automatic,
                                     S::balance,
                                     "background grey (240, 240, 229): balanced for detection"},
                      BackgroundCase{"dark",
                                     {12, 10, 15},
                                     {200, 220, 240},
                                     M::automatic,
                                     S::invert,
                                     "background dark (12, 10, 15): inverted for detection"},
                      BackgroundCase{"grey_kept_as_it_is",
                                     {209, 211, 214},
                                     {120, 60, 150},
                                     M::as_is,
                                     S::none,
                                     "background grey (209, 211, 214): as it is"},
                      BackgroundCase{"white_inverted_when_asked",
                                     {250, 248, 252},
                                     {120, 60, 150},
                                     M::invert,
                                     S::invert,
                                     "background white (250, 248, 252): inverted for detection"}),
    [](const ::testing::TestParamInfo<BackgroundCase>& row) {
      // This text becomes part of the test's name, so each case's what must be unique and use only
      // letters, digits and underscores, or GoogleTest rejects it.
      return std::string(row.param.what);
    });

}  // namespace
}  // namespace tmacut
