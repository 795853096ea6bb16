/*
 * Checks that a map warning keeps its meaning both in words and in a slide record. One table gives
 * warnings and the exact sentence each must produce; the loop compares the sentences and gathers
 * the same warnings into a single record, which is then written as JSON, read back and compared.
 * After that come the codes' names, the joining of two warnings into one text, and a record
 * spoiled on purpose.
 */
#include "pages/map_warnings.hpp"

#include <gtest/gtest.h>

#include "records/slide_record.hpp"

namespace tmacut {
namespace {

// Every code with its figures, in the words the caption, the page, the
// record and the command line give; and each read back from a record as
// written.
TEST(MapWarnings, EachCodeIsWordedFromItsFiguresAndReadsBackFromTheRecord) {
  // The figures show the wording rules. A ratio of 0.456 is printed as 0.46, a count of 1 takes
  // the singular, and a tab in a slide's name is written as an escape. Twelve cores with ten
  // points given end in "and 2 more". Block {0, 2, 12, 15} starts at row 0, column 2, counted from
  // 0, and reads as rows A to L, columns 3 to 17 (2 + 1 to 2 + 15).
  const struct {
    MapWarning warning;
    const char* words;
  } cases[] = {
      {{.code = WarningCode::band_left_out, .rows = 1, .columns = 9, .name = "right"},
       "a band of 1 x 9 patches along the right edge, not cores: left out of the grid"},
      {{.code = WarningCode::group_left_out,
        .rows = 2,
        .columns = 3,
        .at = {{10, 20}, {300, 400}},
        .ratio = 0.456,
        .name = "step"},
       "a group of 2 x 3 patches from (10, 20) to (300, 400), its step 0.46 of the array's, is "
       "not a block of the array: left out of the grid"},
      {{.code = WarningCode::group_left_out,
        .rows = 2,
        .columns = 2,
        .at = {{1, 2}, {3, 4}},
        .ratio = 0.1,
        .name = "core_area"},
       "a group of 2 x 2 patches from (1, 2) to (3, 4), its cores' area 0.10 of the array's, is "
       "not a block of the array: left out of the grid"},
      {{WarningCode::blocks_on_one_lattice},
       "two blocks lie on one lattice across lost rows or columns but were kept apart: check that "
       "the names of one continue the other's"},
      {{.code = WarningCode::cores_unplaced, .count = 1, .at = {{563, 159}}},
       "1 core found fits no place of the grid and was not cut: at (563, 159)"},
      {{.code = WarningCode::cores_unplaced,
        .count = 12,
        .at = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
       "12 cores found fit no place of the grid and were not cut: at (1, 1), (2, 2), (3, 3), "
       "(4, 4), (5, 5), (6, 6), (7, 7), (8, 8), (9, 9), (10, 10) and 2 more"},
      {{.code = WarningCode::grid_for_other_slide, .name = "slide\t7"},
       "the grid was written for slide \"slide\\t7\", not this one: is it this slide's?"},
      {{.code = WarningCode::places_without_bounds, .count = 1},
       "1 place of the grid has no bounds in the file and was not cut"},
      {{.code = WarningCode::places_without_bounds, .count = 3},
       "3 places of the grid have no bounds in the file and were not cut"},
      {{WarningCode::mirrored},
       "the section lies mirrored against the reference (mounted face down?)"},
      {{WarningCode::turned_round}, "the section lies turned round against the reference"},
      {{.code = WarningCode::cores_on_empty_places, .count = 2},
       "2 cores found lie on places the reference holds empty"},
      {{WarningCode::reference_fit_poor},
       "the fit to the reference is poor: check the names on the map"},
      {{.code = WarningCode::places_off_slide, .count = 4},
       "4 places of the reference lie off this slide and have no cell"},
      {{.code = WarningCode::cores_off_reference, .count = 5},
       "5 cores found lie on no place of the reference and were not cut"},
      {{WarningCode::no_contact_sheet},
       "no contact sheet: the grid is too large, or memory ran short"},
      {{.code = WarningCode::array_map_misfit,
        .count = 2,
        .detail = "the array map does not fit the grid"},
       "the array map does not fit the grid, and it fits 2 of its blocks alike: no case IDs were "
       "written"},
      {{.code = WarningCode::array_map_unnamed, .detail = "3 cores have no case"},
       "3 cores have no case"},
      {{.code = WarningCode::array_map_on_block,
        .rows = 12,
        .columns = 15,
        .detail = "1 core has no case",
        .block = {0, 2, 12, 15}},
       "the array map (12 x 15) is laid on the block of rows A to L, columns 3 to 17; the other "
       "blocks' cells have no case; 1 core has no case"},
      {{.code = WarningCode::reference_unavailable, .detail = "the reference \"r\" was not cut"},
       "the reference \"r\" was not cut: this slide was named by its own grid"},
      {{.code = WarningCode::worded, .detail = "as an older record says it"},
       "as an older record says it"},
  };
  SlideRecord record;
  record.slide = "s";
  for (const auto& c : cases) {
    EXPECT_EQ(warning_text(c.warning), c.words) << warning_code_name(c.warning.code);
    // One record takes the whole table, so the read below also shows that the warnings keep their
    // order.
    record.warning_codes.push_back(c.warning);
  }
  const Expected<SlideRecord> read = read_slide_record(slide_record_json(record), "s");
  // A failed read has to end the test here, since the next line dereferences the result.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->warning_codes, record.warning_codes);
  // Every code has its name, and no two share one.
  for (size_t k = 0; k <= static_cast<size_t>(WarningCode::worded); ++k) {
    // The casts rely on the codes running from 0 without gaps and on worded being the last; a code
    // placed after it would not be reached. If two codes shared a name, reading it back could give
    // only one of them and the other would fail.
    const WarningCode code = static_cast<WarningCode>(k);
    EXPECT_EQ(warning_code_of_name(warning_code_name(code)), code);
  }
  // Rows 9 and 10, counted from 0, are mirrored and turned_round. A row put in before them shifts
  // which warnings are joined here.
  EXPECT_EQ(warnings_text({cases[9].warning, cases[10].warning}),
            std::string(cases[9].words) + "; " + cases[10].words);
  // A record whose warning has no code we know is refused.
  std::string unknown = slide_record_json(record);
  // The 10 characters replaced are the word and its two quotes, so the text stays valid JSON and
  // only the code is wrong. The table must keep its mirrored row: without it find returns npos and
  // replace throws.
  unknown.replace(unknown.find("\"mirrored\""), 10, "\"smudged\"");
  // One unknown code refuses the whole record; the warning is not quietly dropped.
  EXPECT_FALSE(read_slide_record(unknown, "s"));
}

}  // namespace
}  // namespace tmacut
