/*
 * Checks read_grid_file, which accepts two kinds of text, a QuPath TMA grid or a cell table, and
 * returns one GridFile or an error. In the QuPath form the width and height lines set the number
 * of places, and the lines after the header fill them row by row. Columns are found by their
 * headings, so their order may change and some may be missing. The refusals matter as much as the
 * grids read, since they give the user the line to correct.
 */
#include "records/grid_file.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tmacut {
namespace {

// A .qptma as QuPath 0.3 writes it: the image's path and name first, the
// case under `Unique ID`, a place without an outline as its name alone.
TEST(GridFile, ReadsAGridAsQuPathWritesIt) {
  // The position comes from the order of the lines and the width, not from the name: Tumour_2 is
  // second and so gets column 1, and B-1 is third and so starts row 1.
  const Expected<GridFile> read = read_grid_file(
      "/images/slide 7.svs\nslide 7.svs\n\nTMA grid width: 2\nTMA grid height: 2\n"
      "Core name\tX\tY\tWidth\tHeight\tPresent\tUnique ID\n"
      "A-1\t100\t200\t50\t60\ttrue\tpatient 4\n"
      "Tumour_2\t180\t202\t51\t51\tFALSE\t\n"
      "B-1\t\t\t\t\n"
      "B-2\t181.5\t290\t50\t50\ttrue\tpatient 9\n");
  ASSERT_TRUE(read) << read.error();
  const GridFile& grid = *read;
  EXPECT_EQ(grid.rows, 2u);
  EXPECT_EQ(grid.columns, 2u);
  ASSERT_EQ(grid.places.size(), 4u);
  EXPECT_EQ(grid.places[0].case_id, "patient 4");
  // Bounds are stored as left, top and size, and the centre is derived: 100 + 50 / 2 = 125 across
  // and 200 + 60 / 2 = 230 down.
  EXPECT_DOUBLE_EQ(grid.places[0].centre_x(), 125);
  EXPECT_DOUBLE_EQ(grid.places[0].centre_y(), 230);
  EXPECT_EQ(grid.places[1].name, "Tumour_2");
  EXPECT_EQ(grid.places[1].column, 1u);
  // The file has FALSE in capitals, so the case of the word must not matter.
  EXPECT_FALSE(grid.places[1].present);
  // Blank bounds are accepted and marked, so has_bounds must be checked before the outline of a
  // place is used.
  EXPECT_FALSE(grid.places[2].has_bounds);
  EXPECT_EQ(grid.places[2].row, 1u);
  EXPECT_DOUBLE_EQ(grid.places[3].left, 181.5);
}

// Without a Present column every place holds a core, as QuPath reads it;
// `Case ID` is the column of QuPath 0.4 and later.
TEST(GridFile, PresentIsOptionalAndCaseIdIsTheNewName) {
  const Expected<GridFile> read = read_grid_file(
      "TMA grid width: 1\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\tCase ID\n"
      "A-1\t1\t2\t3\t4\tc-1\n");
  ASSERT_TRUE(read) << read.error();
  const GridFile& grid = *read;
  EXPECT_TRUE(grid.places[0].present);
  EXPECT_EQ(grid.places[0].case_id, "c-1");
}

// Line ends as editors save them: CRLF and a byte-order mark read as LF.
TEST(GridFile, CrlfAndAByteOrderMarkReadAsTheSameGrid) {
  // Height is the last column here, so a carriage return left on the line would end up in a
  // number. The changed order also shows that columns are matched by heading.
  const std::string lf =
      "TMA grid width: 2\nTMA grid height: 1\nCore name\tX\tY\tWidth\tPresent\tCase ID\tHeight\n"
      "A-1\t1\t2\t3\tfalse\tp1\t4\nA-2\t5\t6\t7\ttrue\tp2\t8\n";
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The mark is tried with both line ends, because it sits in front of the first line and could
  // hide the width.
  for (const std::string& text : {crlf, "\xEF\xBB\xBF" + crlf, "\xEF\xBB\xBF" + lf}) {
    const Expected<GridFile> read = read_grid_file(text);
    ASSERT_TRUE(read) << read.error();
    const GridFile& grid = *read;
    ASSERT_EQ(grid.places.size(), 2u);
    EXPECT_FALSE(grid.places[0].present);
    EXPECT_TRUE(grid.places[1].present);
    EXPECT_EQ(grid.places[1].case_id, "p2");
    EXPECT_DOUBLE_EQ(grid.places[1].height, 8);
  }
}

// A cell table given as a grid: each place once, inside what an array holds.
TEST(GridFile, ATableOfOddPlacesIsRefusedWithItsLine) {
  const std::string header =
      "name\trow\tcolumn\tstatus\tcentre_x\tcentre_y\tleft\ttop\tside\ttissue\tcase_id\tum_"
      "per_pixel\tfile\n";
  // A valid row, so that giving it twice leaves the repeated place as the one fault, reported at
  // the second.
  const std::string a1 = "A-1\tA\t1\tdetected\t10\t10\t0\t0\t20\t0.5\t\t\ts_A-1.png\n";
  // ALM is the first row past the limit of 1000: 1 * 676 + 12 * 26 + 13 = 1001. Seven letters are
  // refused earlier, as not being a row at all.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {header + a1 + a1, "line 3: a second cell at A-1"},
      {header + "A-10000000\tA\t10000000\tdetected\t10\t10\t0\t0\t20\t0.5\t\t\tx.png\n",
       "line 2: the place A-10000000 lies past what an array holds"},
      {header + "ZZZZZZZ-1\tZZZZZZZ\t1\tdetected\t10\t10\t0\t0\t20\t0.5\t\t\tx.png\n",
       "line 2: the row is not letters A to Z"},
      {header + "ALM-1\tALM\t1\tdetected\t10\t10\t0\t0\t20\t0.5\t\t\tx.png\n",
       "line 2: the place ALM-1 lies past what an array holds"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_grid_file(c.text).error().rfind(c.error, 0), 0u)
        << read_grid_file(c.text).error();
}

TEST(GridFile, WhatIsNoGridIsRefusedWithItsLine) {
  const std::string head =
      "TMA grid width: 2\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\n";
  // The size is checked on its own line, before any place is read. 400 x 400 keeps both sides
  // under 1000 but makes 160000 places, over the limit of 100000. 4294967296 is 2 to the power of
  // 32, which would wrap to 0 in 32 bits and must be refused instead. A width of 0 is an error,
  // unlike an outline left blank.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {head + "A-1\t1\t2\t3\t4\nA-1\t5\t6\t7\t8\n", "the name A-1 is given to two places"},
      {head + "A-1\t1\t2\t3\t4\nA-2\t5\tsix\t7\t8\n", "line 5: a bound is not a number"},
      {head + "A-1\t1\t2\t0\t4\nA-2\t5\t6\t7\t8\n", "line 4: the width or height is not above 0"},
      {head + "A 1\t1\t2\t3\t4\nA-2\t5\t6\t7\t8\n", "line 4: the core name is not letters"},
      {head + "A-1\t1\t2\t3\t4\nA-2\t5\t6\t7\t8\nA-3\t5\t6\t7\t8\n",
       "line 6: more places than the grid's 2"},
      {"TMA grid width: 0\nTMA grid height: 1\n", "line 1: the grid's size is not a number from 1"},
      {"TMA grid width: 2000\nTMA grid height: 2000\nCore name\tX\tY\tWidth\tHeight\n",
       "line 2: more places than an array holds (at most 1000 rows, 1000 columns and 100000 "
       "places)"},
      {"TMA grid width: 400\nTMA grid height: 400\nCore name\tX\tY\tWidth\tHeight\n",
       "line 2: more places than an array holds"},
      {"TMA grid width: 1\nTMA grid height: 4294967296\n", "line 2: the grid's size is not"},
      {"TMA grid width: 1\nTMA grid height: 1\nCore name\tWidth\n",
       "line 3: the header names no X"},
  };
  // Searching backwards from position 0 can match at the very start alone, so this compares a
  // prefix and the expected texts may be cut short.
  for (const auto& c : cases)
    EXPECT_EQ(read_grid_file(c.text).error().rfind(c.error, 0), 0u)
        << read_grid_file(c.text).error();
}

}  // namespace
}  // namespace tmacut
