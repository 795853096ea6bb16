/*
 * Checks how a threshold is found from a brightness histogram, and when the search is given up.
 * The tests describe brightness as a map from level to count; one helper turns it into a histogram
 * for find_valley_level, the other into an image for select_threshold. The first function may
 * answer with no level, while the second turns that, or a level that is too low, into a failure.
 */
#include "preparation/select_threshold.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/failure_message.hpp"

namespace tmacut {
namespace {

// Levels index the array directly, so the keys must lie in 0 to 255. Levels not named count zero.
std::array<uint32_t, 256> histogram_of(const std::map<int, uint32_t>& counts) {
  std::array<uint32_t, 256> histogram{};
  for (const auto& [level, count] : counts) histogram[level] = count;
  return histogram;
}

// Lays the pixels out as a single row, in rising order of level because the map is sorted. No
// counts give a 0 x 0 image.
WorkingImage image_of(const std::map<int, uint32_t>& counts) {
  WorkingImage image;
  for (const auto& [level, count] : counts)
    image.luma.insert(image.luma.end(), count, static_cast<uint8_t>(level));
  image.width = static_cast<uint32_t>(image.luma.size());
  image.height = image.width > 0 ? 1 : 0;
  return image;
}

TEST(FindValleyLevel, PicksTheHighestLevelWhereCountsStopFallingWithTheWidestWindow) {
  // At 107 the count stays at 10 instead of falling, and that level is the answer. With 9 there
  // the fall goes on and the answer moves to 109, two above the last step. The 500 pixels at 220
  // draw the result in neither case.
  const std::map<int, uint32_t> staircase = {{100, 70}, {101, 60}, {102, 50}, {103, 40}, {104, 30},
                                             {105, 20}, {106, 10}, {107, 10}, {220, 500}};
  std::map<int, uint32_t> staircase_9 = staircase;
  staircase_9[107] = 9;
  struct Case {
    const char* name;
    std::map<int, uint32_t> counts;
    std::optional<uint8_t> level;
  };
  const Case cases[] = {
      {"empty", {}, 242},
      {"all 255", {{255, 50}}, 242},
      {"all 0", {{0, 50}}, 242},
      {"all 1", {{1, 50}}, 242},
      {"all 48", {{48, 50}}, 50},
      {"all 47", {{47, 50}}, 49},
      {"all 100", {{100, 50}}, 102},
      {"all 241", {{241, 50}}, 241},
      {"all 242", {{242, 50}}, 242},
      {"all 2", {{2, 50}}, 4},
      {"staircase with a flat step", staircase, 107},
      {"staircase, 9 at 107", staircase_9, 109},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_valley_level(histogram_of(c.counts)), c.level) << c.name;
}

TEST(FindValleyLevel, NothingWhenCountsFallAtEveryLevel) {
  std::map<int, uint32_t> counts;
  // Counts drop by 4 a level, from 992 at level 2 to 32 at level 242, and are zero above, so there
  // is no flat step to stop at.
  for (int level = 2; level <= 242; ++level) counts[level] = 1000 - 4 * level;
  EXPECT_EQ(find_valley_level(histogram_of(counts)), std::nullopt);
}

TEST(SelectThreshold, AcceptsFiftyAndStopsBelowOrWithoutALevel) {
  // Pixels at 48 give level 50, the lowest accepted here; pixels at 47 give 49 and are refused
  // below.
  EXPECT_EQ(select_threshold(image_of({{48, 9}})), 50);
  std::map<int, uint32_t> falling;
  for (int level = 2; level <= 242; ++level) falling[level] = 1000 - 4 * level;
  for (const auto& counts :
       {std::map<int, uint32_t>{{47, 9}}, std::map<int, uint32_t>{{2, 9}}, falling}) {
    EXPECT_EQ(testing::failure_message([&] { select_threshold(image_of(counts)); }),
              kCannotProcess);
  }
}

}  // namespace
}  // namespace tmacut
