#include "records/qupath_files.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "records/measure_columns.hpp"

namespace tmacut {
namespace {

TEST(QuPathFiles, FeatureIdsAreUuidsFixedBySlideAndCell) {
  const std::string id = feature_id("slide7", "C-12");
  // The form java.util.UUID.fromString takes; version 8, the RFC's variant.
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(feature_id("slide7", "C-12"), id);
  EXPECT_NE(feature_id("slide7", "C-13"), id);
  EXPECT_NE(feature_id("slide8", "C-12"), id);
  // The zero byte between keeps "a" + "bC-1" apart from "ab" + "C-1".
  EXPECT_NE(feature_id("a", "bC-1"), feature_id("ab", "C-1"));
  CellRecord cell;
  cell.row = 2, cell.column = 11;  // C-12
  const std::string geojson = cells_geojson({cell}, TableScale{1.0, 0}, "slide7");
  EXPECT_NE(geojson.find("\"id\": \"" + id + "\""), std::string::npos) << geojson;
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// QuPath's table holds each measurement once: a channel without a name, or
// with an earlier one's, is measured under its number, never over another.
TEST(QuPathFiles, EachChannelsMeasurementsHaveANameOfTheirOwn) {
  EXPECT_EQ(channel_measurement_stems({"CD45", "", "CD45", "Channel 1", "DAPI"}),
            (std::vector<std::string>{"CD45", "Channel 1", "Channel 2", "Channel 3", "DAPI"}));
  EXPECT_TRUE(channel_measurement_stems({}).empty());
}

}  // namespace
}  // namespace tmacut
