#include "grid/lattice/robust_figures.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/text_lines.hpp"

namespace tmacut {
namespace {

// Each kind of figure is set by its name; what is not a figure, or not a
// value of its kind, says why and leaves the figures as they were.
TEST(RobustFigures, AreSetByNameOrSayWhyNot) {
  RobustParameters figures;
  EXPECT_TRUE(set_robust_figure(figures, "least_disc_share=0.25"));
  EXPECT_TRUE(set_robust_figure(figures, "least_stain=30"));
  EXPECT_TRUE(set_robust_figure(figures, "closing_radius=2"));
  EXPECT_TRUE(set_robust_figure(figures, "recentre_reach=0.5"));
  EXPECT_TRUE(set_robust_figure(figures, "block_link=1.5"));
  EXPECT_TRUE(set_robust_figure(figures, "least_block_cores=4"));
  EXPECT_EQ(figures.stain.least_disc_share, 0.25f);
  EXPECT_EQ(figures.stain.least_stain, 30);
  EXPECT_EQ(figures.stain.closing_radius, 2u);
  EXPECT_EQ(figures.grid.recentre_reach, 0.5f);
  EXPECT_EQ(figures.grid.lattice.block_link, 1.5);
  EXPECT_EQ(figures.grid.lattice.least_block_cores, 4u);

  struct Case {
    const char* assignment;
    const char* why;
  };
  const Case refused[] = {
      {"cell_radii", "a figure is set as NAME=VALUE, not \"cell_radii\""},
      {"cell_radius=2", "no figure is named \"cell_radius\""},
      {"cell_radii=", "cell_radii is a number from 0 to 1000000"},
      {"cell_radii=-1", "cell_radii is a number from 0 to 1000000"},
      {"cell_radii=nan", "cell_radii is a number from 0 to 1000000"},
      {"least_stain=2.5", "least_stain is a whole number from 0"},
      {"closing_radius=99999999999", "closing_radius is a whole number from 0"},
  };
  const std::string before = robust_figures_text(figures);
  for (const Case& c : refused) {
    const Expected<void> set = set_robust_figure(figures, c.assignment);
    ASSERT_FALSE(set) << c.assignment;
    EXPECT_EQ(set.error(), c.why) << c.assignment;
  }
  EXPECT_EQ(robust_figures_text(figures), before);
}

// The list names every figure with its value, and each of its lines sets
// that figure back: a sweep can start from it.
TEST(RobustFigures, TheirListSetsThemBack) {
  const RobustParameters defaults;
  const std::string text = robust_figures_text(defaults);
  EXPECT_EQ(text_lines(text).size(), 56u);
  EXPECT_NE(text.find("noise_spreads=4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("least_core_area_share=0.3\n"), std::string::npos) << text;
  RobustParameters changed;
  changed.stain.seed_reach = 9;
  changed.grid.crowded_share = 9;
  changed.grid.lattice.reach = 9;
  for (const std::string_view line : text_lines(text))
    EXPECT_TRUE(set_robust_figure(changed, line)) << line;
  EXPECT_EQ(robust_figures_text(changed), text);
}

}  // namespace
}  // namespace tmacut
