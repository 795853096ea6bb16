#include "measures/core_assessment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "map/slide_map.hpp"
#include "slide_painter.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

// A pixel of known stain densities: each channel's transmission
// 10^-(density along each stain's vector).
std::array<uint8_t, 3> stained_pixel(const StainVectors& vectors, float first, float second) {
  std::array<uint8_t, 3> rgb{};
  for (size_t c = 0; c < 3; ++c) {
    const double od = first * vectors.rows[0][c] + second * vectors.rows[1][c];
    rgb[c] = static_cast<uint8_t>(std::lround(255.0 * std::pow(10.0, -od)));
  }
  return rgb;
}

// Densities put into a pixel come out of it, to what 8 bits keep.
TEST(CoreAssessment, ColourDeconvolutionGivesBackTheStainsPutIn) {
  struct Case {
    StainPair pair;
    float first, second;
  };
  const Case cases[] = {{StainPair::haematoxylin_dab, 0.0f, 0.0f},
                        {StainPair::haematoxylin_dab, 0.5f, 0.0f},
                        {StainPair::haematoxylin_dab, 0.0f, 0.6f},
                        {StainPair::haematoxylin_dab, 0.3f, 0.4f},
                        {StainPair::haematoxylin_eosin, 0.4f, 0.3f}};
  for (const Case& c : cases) {
    const StainVectors vectors = standard_vectors(c.pair);
    const StainSeparation separation = stain_separation(vectors);
    const std::array<uint8_t, 3> rgb = stained_pixel(vectors, c.first, c.second);
    const std::array<float, 3> density = separation(rgb.data());
    EXPECT_NEAR(density[0], c.first, 0.01) << c.first << " " << c.second;
    EXPECT_NEAR(density[1], c.second, 0.01) << c.first << " " << c.second;
    EXPECT_NEAR(density[2], 0.0, 0.01) << c.first << " " << c.second;
  }
  // Vectors that are not two stains separate nothing.
  EXPECT_FALSE(stain_vectors({0.65f, 0.70f, 0.29f}, {0.65f, 0.70f, 0.29f}));
  EXPECT_FALSE(stain_vectors({0.65f, -0.70f, 0.29f}, {0.27f, 0.57f, 0.78f}));
  EXPECT_FALSE(stain_vectors({0, 0, 0}, {0.27f, 0.57f, 0.78f}));
  EXPECT_TRUE(stain_vectors({0.65f, 0.70f, 0.29f}, {0.27f, 0.57f, 0.78f}));
}

// A core of four quarters, haematoxylin alone and weak, moderate and strong
// DAB over it: each share, and the H-score they make.
TEST(CoreAssessment, DabSharesAndTheHScoreCountTheTissueByLevel) {
  const StainVectors vectors = standard_vectors(StainPair::haematoxylin_dab);
  WorkingImage working;
  working.width = working.height = 80;
  working.rgb.resize(3 * 80 * 80);
  working.luma.resize(80 * 80);
  for (uint32_t y = 0; y < 80; ++y) {
    for (uint32_t x = 0; x < 80; ++x) {
      // Quarters about (40, 40); the core's circle lies within them.
      const float dab = x < 40 ? (y < 40 ? 0.0f : 0.3f) : (y < 40 ? 0.5f : 0.8f);
      const std::array<uint8_t, 3> rgb = stained_pixel(vectors, 0.3f, dab);
      for (size_t c = 0; c < 3; ++c) working.rgb[3 * (y * 80 + x) + c] = rgb[c];
    }
  }
  const StainImage stain = stain_image(working, {255, 255, 255});
  const AssessedSlide slide{&working, &stain, 100, true};
  const CoreAssessment core = assess_core(slide, {39.5f, 39.5f, 30.0f}, {});
  EXPECT_NEAR(core.stain.first, 0.3, 0.01);
  EXPECT_NEAR(core.stain.second, (0.3 + 0.5 + 0.8) / 4, 0.01);
  EXPECT_NEAR(core.stain.weak, 0.25, 0.01);
  EXPECT_NEAR(core.stain.moderate, 0.25, 0.01);
  EXPECT_NEAR(core.stain.strong, 0.25, 0.01);
  EXPECT_NEAR(core.stain.positive, 0.75, 0.01);
  EXPECT_NEAR(core.stain.h_score, 150, 1);
  EXPECT_EQ(qc_text(core.qc), "pass");
  // Levels set higher move the tissue down a level.
  AssessmentSettings higher;
  higher.weak_dab = 0.4f, higher.moderate_dab = 0.7f, higher.strong_dab = 1.0f;
  const CoreAssessment moved = assess_core(slide, {39.5f, 39.5f, 30.0f}, higher);
  EXPECT_NEAR(moved.stain.positive, 0.5, 0.01);
  EXPECT_NEAR(moved.stain.strong, 0.0, 0.01);
  EXPECT_NEAR(moved.stain.h_score, 75, 1);
}

// A bright core of radius 20 at (30, 30) on a dark 60 x 60 working image:
// red rises across it from 100 to 199; green is 150 throughout.
WorkingImage fluorescent_core() {
  WorkingImage working;
  working.width = working.height = 60;
  working.rgb.assign(3 * 60 * 60, 5);
  working.luma.assign(60 * 60, 5);
  for (uint32_t y = 0; y < 60; ++y) {
    for (uint32_t x = 0; x < 60; ++x) {
      if (std::hypot(x - 30.0, y - 30.0) > 20) continue;
      uint8_t* px = &working.rgb[3 * (y * 60 + x)];
      px[0] = static_cast<uint8_t>(100 + (x - 10) * 99 / 40);
      px[1] = 150;
    }
  }
  return working;
}

// On a dark background a core is measured by its channels: the mean and the
// 95th percentile over its tissue.
TEST(CoreAssessment, AFluorescentCoreIsMeasuredByItsChannels) {
  const WorkingImage working = fluorescent_core();
  const StainImage stain = stain_image(working, {5, 5, 5});
  const AssessedSlide slide{&working, &stain, 100, false};
  const CoreAssessment core = assess_core(slide, {30, 30, 20}, {});
  EXPECT_FALSE(core.stain.bright_field);
  EXPECT_NEAR(core.stain.channel_mean[0], 149.5, 1.5);
  EXPECT_NEAR(core.stain.channel_p95[0], 185, 4);
  EXPECT_DOUBLE_EQ(core.stain.channel_mean[1], 150);
  EXPECT_DOUBLE_EQ(core.stain.channel_p95[1], 150);
  EXPECT_EQ(qc_text(core.qc), "pass");
}

// A scan's channel is measured over the same tissue as the working image's
// channels, in its own units: its mean and percentile match theirs for the
// same values, a pixel the scan holds no number for is left out, the
// background around the core counts for nothing, and a plane of another
// size measures nothing.
TEST(CoreAssessment, AScanChannelIsMeasuredOverTheCoresOwnTissue) {
  const WorkingImage working = fluorescent_core();
  // The scan's channel: 256 times the core's red, bright around it.
  ChannelPlane plane{60, 60, std::vector<float>(60 * 60, 70000.0f)};
  for (size_t i = 0; i < plane.values.size(); ++i)
    if (working.rgb[3 * i] != 5) plane.values[i] = 256.0f * working.rgb[3 * i];
  const StainImage stain = stain_image(working, {5, 5, 5});
  const AssessedSlide slide{&working, &stain, 100, false};
  const CoreAssessment core = assess_core(slide, {30, 30, 20}, {});
  const std::vector<ChannelMeasure> measured =
      measure_channel(core_tissue(slide, {{30, 30, 20}}), plane);
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_NEAR(measured[0].mean, 256.0 * core.stain.channel_mean[0], 1e-6);
  EXPECT_DOUBLE_EQ(measured[0].p95, 256.0 * core.stain.channel_p95[0]);

  // The core's brightest pixels hold no number: the rest are measured.
  ChannelPlane holed = plane;
  for (float& v : holed.values)
    if (v >= 256.0f * 190 && v < 70000.0f) v = std::nanf("");
  const std::vector<ChannelMeasure> without =
      measure_channel(core_tissue(slide, {{30, 30, 20}}), holed);
  EXPECT_LT(without[0].p95, 256.0 * 190);
  EXPECT_LT(without[0].mean, measured[0].mean);

  // A circle on the background alone, a core the scan holds no number for,
  // and a plane of another size: no figure, not a figure of 0.
  ChannelPlane unread = plane;
  for (float& v : unread.values) v = std::nanf("");
  const ChannelPlane smaller{30, 30, std::vector<float>(30 * 30, 1.0f)};
  using Case = std::pair<CoreCircle, const ChannelPlane*>;
  for (const auto& [circle, channel] :
       {Case{{4, 4, 3}, &plane}, Case{{30, 30, 20}, &unread}, Case{{30, 30, 20}, &smaller}}) {
    const ChannelMeasure none = measure_channel(core_tissue(slide, {circle}), *channel)[0];
    EXPECT_TRUE(std::isnan(none.mean) && std::isnan(none.p95)) << circle.x << " " << none.mean;
  }
}

// Each fault painted on a core raises its flag there and nowhere else; a
// bubble, which is not told apart, raises none.
TEST(CoreAssessment, EachPaintedFaultIsFlaggedOnItsCoreAlone) {
  tools::SlidePlan plan;
  plan.width = 2400, plan.height = 1800, plan.rows = 4, plan.cols = 6, plan.missing = 0;
  plan.seed = 3;
  using Fault = tools::SlidePlan::CoreFault;
  plan.core_faults = {{1, 1, Fault::fold},
                      {1, 3, Fault::blur},
                      {2, 2, Fault::ink},
                      {2, 4, Fault::pieces},
                      {3, 5, Fault::bubble}};
  const std::map<std::string, std::string> expected = {
      {"B-2", "folded"}, {"B-4", "blurred"}, {"C-3", "marked"}, {"C-5", "in_pieces"}};
  const testing::TempDir dir;
  const std::string path = (dir.path() / "slide.png").string();
  testing::write_rgb_png_file(path, tools::paint_slide(plan).image);
  for (const DetectionMode detection : {DetectionMode::robust, DetectionMode::exact}) {
    SlideMapOptions options;
    options.detection = detection;
    options.assessment = AssessmentSettings{};
    const SlideMap map = map_slide(path, "slide", options);
    ASSERT_TRUE(map.processed()) << map.failure;
    ASSERT_EQ(map.layout.cells.size(), 24u);
    for (const CellRecord& cell : map.layout.cells) {
      ASSERT_TRUE(cell.assessment) << cell.name();
      const auto found = expected.find(cell.name());
      EXPECT_EQ(qc_text(cell.assessment->qc), found == expected.end() ? "pass" : found->second)
          << cell.name() << (detection == DetectionMode::robust ? " robust" : " exact");
    }
    // Without the option nothing is judged.
    options.assessment.reset();
    EXPECT_FALSE(map_slide(path, "slide", options).layout.cells.front().assessment);
  }
}

// A slide's own stains, a few degrees off the standard ones, are found from
// its cores' pixels; a slide of one stain gives none (no direction for the
// other), nor do too few pixels.
TEST(CoreAssessment, TheSlidesOwnStainVectorsAreEstimatedFromItsCores) {
  const std::optional<StainVectors> own =
      stain_vectors({0.60f, 0.72f, 0.35f}, {0.32f, 0.58f, 0.75f});
  ASSERT_TRUE(own);
  const auto slide_of = [&](float dab_share) {
    WorkingImage working;
    working.width = working.height = 100;
    working.rgb.resize(3 * 100 * 100);
    working.luma.resize(100 * 100);
    uint32_t state = 7;
    const auto uniform = [&] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (size_t i = 0; i < 100 * 100; ++i) {
      const float h = 0.7f * uniform();
      const float dab = uniform() < dab_share ? 0.8f * uniform() : 0.0f;
      const std::array<uint8_t, 3> rgb = stained_pixel(*own, h, dab);
      for (size_t c = 0; c < 3; ++c) working.rgb[3 * i + c] = rgb[c];
    }
    return working;
  };
  const std::vector<CoreCircle> circles{{50, 50, 45}};
  for (const float dab_share : {0.5f, 0.0f}) {
    const WorkingImage working = slide_of(dab_share);
    const StainImage stain = stain_image(working, {255, 255, 255});
    const AssessedSlide slide{&working, &stain, 20, true};
    const std::optional<StainVectors> estimated =
        estimate_stain_vectors(slide, circles, {true}, StainPair::haematoxylin_dab);
    if (dab_share == 0) {
      EXPECT_FALSE(estimated);
      continue;
    }
    ASSERT_TRUE(estimated);
    for (size_t s = 0; s < 2; ++s)
      for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(estimated->rows[s][c], own->rows[s][c], 0.03) << s << " " << c;
    EXPECT_FALSE(estimate_stain_vectors(slide, {{50, 50, 8}}, {true}, StainPair::haematoxylin_dab));
    EXPECT_FALSE(estimate_stain_vectors(slide, circles, {false}, StainPair::haematoxylin_dab));
  }
}

TEST(CoreAssessment, QcTextReadsBackAndRefusesWhatItNeverWrites) {
  CoreQc qc;
  EXPECT_EQ(qc_text(qc), "pass");
  qc.flags = {QcFlag::little_tissue, QcFlag::in_pieces, QcFlag::marked};
  EXPECT_EQ(qc_text(qc), "little_tissue,in_pieces,marked");
  EXPECT_EQ(read_qc_text("little_tissue,in_pieces,marked"), qc.flags);
  EXPECT_EQ(read_qc_text("pass"), std::vector<QcFlag>{});
  for (const char* wrong : {"", "Pass", "folded,", ",folded", "folded,,marked", "smudged"})
    EXPECT_FALSE(read_qc_text(wrong)) << wrong;
}

}  // namespace
}  // namespace tmacut
