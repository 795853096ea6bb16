/*
 * Checks the JSON form of a slide's record from both sides: records written by slide_record_json
 * must come back equal through read_slide_record, and texts it should not accept must give an
 * exact error. The texts to refuse are written by hand, since the writer would not produce them.
 */
#include "records/slide_record.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

TEST(SlideRecord, ReadsBackWhatItWrites) {
  // A failed slide and a cut one fill different fields, so each also checks that the other's
  // fields read back at their defaults.
  SlideRecord failed;
  failed.failure = "the scan cannot be read";
  failed.kind = FailureKind::input_output;
  failed.reason = "the file could not be read";
  failed.caption = {"s: not cut", "a \"quoted\" line\twith a tab"};
  failed.no_grid = "blank";
  SlideRecord cut;
  cut.slide = "s";
  cut.caption = {"s: 8 x 12"};
  cut.rows = 8;
  cut.columns = 12;
  cut.detected = 90;
  cut.estimated = 6;
  // The figures agree with the grid: 5 + 7 = 12 columns, 38 + 52 = 90 detected, and 90 + 6
  // estimated = 96 = 8 x 12. One value is negative, so a sign must survive too.
  cut.blocks = {{0, 0, 8, 5, 1.25, 38}, {0, 5, 8, 7, -0.5, 52}};
  cut.warnings = {"the array map does not fit", "2 cores found fit no place"};
  cut.verdict = "check";
  cut.reasons = {"tiny_grid", "thin_rows"};
  cut.detection = "robust";
  cut.qc = SlideRecord::QcCounts{
      80, {{"little_tissue", 4}, {"in_pieces", 2}, {"folded", 1}, {"blurred", 0}, {"marked", 3}}};
  // The last list holds quotes, a tab, a letter outside ASCII and an empty name, which need
  // escaping or could be dropped; its order and length matter.
  cut.measured_with = SlideRecord::MeasuredWith{
      "h-e",
      "slide",
      {{{0.65f, 0.7f, 0.29f}, {0.07f, 0.99f, 0.11f}, {0.1f, 0.2f, -0.9f}}},
      {0.2f, 0.4f, 0.6f},
      {250, 248, 251},
      63,
      21.5,
      2,
      {"DAPI", "CD45 \"naïve\"\t", ""}};
  for (const SlideRecord& record : {failed, cut}) {
    const Expected<SlideRecord> read = read_slide_record(slide_record_json(record));
    ASSERT_TRUE(read) << read.error();
    const SlideRecord& back = *read;
    EXPECT_EQ(back.failure, record.failure);
    EXPECT_EQ(back.kind, record.kind);
    EXPECT_EQ(back.reason, record.reason);
    EXPECT_EQ(back.caption, record.caption);
    EXPECT_EQ(back.rows, record.rows);
    EXPECT_EQ(back.columns, record.columns);
    EXPECT_EQ(back.detected, record.detected);
    EXPECT_EQ(back.estimated, record.estimated);
    EXPECT_EQ(back.blocks, record.blocks);
    EXPECT_EQ(back.slide, record.slide);
    EXPECT_EQ(back.no_grid, record.no_grid);
    EXPECT_EQ(back.warnings, record.warnings);
    // The verdict, reasons, detection, qc and measured_with have no check of their own above and
    // rest on this comparison. The single checks are there to show which field differs.
    EXPECT_TRUE(back == record) << "a field that does not read back";
  }
}

// A stem that is not UTF-8 reaches the caption: the record stays JSON.
TEST(SlideRecord, BytesThatAreNotUtf8AreReplaced) {
  SlideRecord record;
  // 0xFF occurs nowhere in UTF-8. The one byte becomes the three bytes EF BF BD, U+FFFD, and the
  // text around it stays.
  record.caption = {"slide\xff: 8 x 12"};
  const Expected<SlideRecord> read = read_slide_record(slide_record_json(record));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->caption[0], "slide\xef\xbf\xbd: 8 x 12");
}

TEST(SlideRecord, WhatItDoesNotWriteIsRefusedWithTheReason) {
  // "[1, 2]" is valid JSON but not an object, and gets the same error as an empty text. The later
  // cases each spoil one thing: an unknown kind, a caption that is no list, a block with only its
  // rows.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "not JSON"},
      {"[1, 2]", "not JSON"},
      {R"({"failure": ""})", "a field missing or of another type"},
      {R"({"failure": "x", "kind": "lost", "reason": "", "caption": [], "rows": 0,
          "columns": 0, "cells": {"detected": 0, "estimated": 0}})",
       "an unknown failure kind"},
      {R"({"failure": "", "kind": null, "reason": "", "caption": "one line", "rows": 0,
          "columns": 0, "cells": {"detected": 0, "estimated": 0}})",
       "a field missing or of another type"},
      {R"({"failure": "", "kind": null, "reason": "", "caption": [], "rows": 1,
          "columns": 1, "cells": {"detected": 1, "estimated": 0}, "blocks": [{"rows": 1}]})",
       "a field missing or of another type"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_slide_record(c.text).error(), c.error) << c.text;
  }
}

// Sizes are bounded before anything is made of them, a text far larger or
// deeper than a record is not parsed, and a record is its own slide's.
TEST(SlideRecord, SizesDepthAndTheSlideAreChecked) {
  // The rows are pasted in as bare text, so "-1" and "1.5" arrive as JSON numbers and not as
  // strings.
  const auto record_with = [](const std::string& rows, const std::string& slide) {
    return R"({"slide": ")" + slide + R"(", "failure": "", "kind": null, "reason": "",
               "caption": [], "rows": )" +
           rows + R"(, "columns": 3,
               "cells": {"detected": 1, "estimated": 0}})";
  };
  // An empty error stands for a record that was read. An empty slide name accepts any slide's
  // record. The brackets test depth at only 100,000 bytes, the spaces test size at 5 x 2^20 =
  // 5,242,880 bytes.
  const struct {
    std::string text, slide;
    const char* error;
  } cases[] = {
      {record_with("2", "s"), "s", ""},
      {record_with("2", "s"), "", ""},
      {record_with("-1", "s"), "s", "a field missing or of another type"},
      {record_with("100001", "s"), "s", "a field missing or of another type"},
      {record_with("1.5", "s"), "s", "a field missing or of another type"},
      {record_with("2", "t"), "s", "it is the record of another slide (t)"},
      {std::string(100000, '['), "s", "larger or deeper than a record"},
      {std::string(5u << 20, ' '), "s", "larger or deeper than a record"},
  };
  for (const auto& c : cases) {
    // The text is cut to 200 characters so that a failure does not print megabytes.
    EXPECT_EQ(read_slide_record(c.text, c.slide).error(), c.error) << c.text.substr(0, 200);
  }
}

}  // namespace
}  // namespace tmacut
