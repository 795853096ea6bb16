/*
 * Checks the reading of array maps, which say what case sits at which place, and their comparison
 * with the cells found on a slide. Text in either of two layouts, a list or a grid, becomes one
 * map keyed by row and column counted from 0. A map that was read is first held against the grid
 * by array_map_mismatch, which returns a message or nothing, and apply_array_map then copies the
 * case IDs into the cells.
 */
#include "records/array_map.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

TEST(ArrayMap, ReadsListsAndGridsAsSpreadsheetsWriteThem) {
  // Rows may be letters or numbers and letters may be small: aa follows Z, so it is row 26. Column
  // 3 becomes 2. The grid starts with a byte-order mark, has a blank at A-2 and ends row B early;
  // neither gap makes an entry.
  const std::pair<std::string, std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>>>
      cases[] = {
          {"row,column,case_id\nA,1,P-001\nB,2,\"P,002\"\n",
           {{{0, 0}, "P-001"}, {{1, 1}, "P,002"}}},
          {"Row\tColumn\tCase_ID\r\n1\t3\tX\r\naa\t1\tY\r\n", {{{0, 2}, "X"}, {{26, 0}, "Y"}}},
          {"\xEF\xBB\xBF,1,2,3\nA,P1,,P3\nB,\"say \"\"hi\"\"\",P5\n",
           {{{0, 0}, "P1"}, {{0, 2}, "P3"}, {{1, 0}, "say \"hi\""}, {{1, 1}, "P5"}}},
          {"\t1\t2\nA\tcase\twith\ttab\n", {}},  // more fields than columns: refused below
      };
  // The bound stops before the last entry, a row with three values under two headings, so that
  // just maps that can be read are compared.
  for (size_t k = 0; k + 1 < std::size(cases); ++k) {
    const Expected<ArrayMap> read = read_array_map(cases[k].first);
    ASSERT_TRUE(read) << k << read.error();
    // The equal size matters: looking up the expected places alone would not notice an extra one.
    ASSERT_EQ(read->cases.size(), cases[k].second.size()) << k;
    for (const auto& [place, id] : cases[k].second) EXPECT_EQ(read->cases.at(place), id) << k;
  }
  const Expected<ArrayMap> grid = read_array_map(cases[2].first);
  // The size comes from the headings and row lines, so the grid is three columns wide although row
  // B stops at the second.
  EXPECT_EQ(grid->rows, 2u);
  EXPECT_EQ(grid->columns, 3u);
}

TEST(ArrayMap, RefusesWhatItCannotReadWithTheLine) {
  // A blank case is allowed at single places, but a map without a single case is refused, as the
  // last entry shows. Repeated places, rows and headings are refused too, rather than letting one
  // silently replace another.
  const std::pair<const char*, const char*> cases[] = {
      {"", "line 1: there is no header line"},
      {"patient,slot\nx,y\n", "line 1: the first line is neither"},
      {"row,place,case\n", "line 1: a list's header"},
      {"row,column,case_id\nA,0,x\n", "line 2: the column is not a number from 1"},
      {"row,column,case_id\n!,1,x\n", "line 2: the row is neither letters nor a number"},
      {"row,column,case_id\nA,1,x\nA,1,y\n", "line 3: this place is named twice"},
      {",1,x\nA,p\n", "line 1: a column heading is not a number"},
      {",1,2\nA,p,q,r\n", "line 2: it has more fields than the header has columns"},
      {",1,2\nA,p,q\nA,r,s\n", "line 3: this row is named twice"},
      {",1,2,1\nA,p,q,r\n", "line 1: column 1 is headed twice"},
      {"row,column,case_id\nA,1,\n", "line 1: it names no case"},
  };
  for (const auto& [text, error] : cases) {
    const Expected<ArrayMap> read = read_array_map(text);
    EXPECT_FALSE(read);
    // Finding the text at position 0 makes it a prefix, so the messages may go on with more
    // detail.
    EXPECT_EQ(read.error().find(error), 0u) << read.error();
  }
}

TEST(ArrayMap, FlagsAMapThatDoesNotFitTheGrid) {
  // A 2 x 3 map, every place filled but B-3.
  const ArrayMap map = read_array_map(",1,2,3\nA,a,b,c\nB,d,e,\n").value();
  std::vector<CellRecord> cells;
  for (const char* name : {"A-1", "A-2", "A-3", "B-1", "B-2", "B-3"}) {
    CellRecord cell;
    cell.row = static_cast<uint32_t>(name[0] - 'A');
    cell.column = static_cast<uint32_t>(name[2] - '1');
    // The name is worked out from row and column, so both must be set before this line.
    cell.estimated = cell.name() == "B-3";
    cells.push_back(cell);
  }
  EXPECT_EQ(array_map_mismatch(map, 2, 3, cells), std::nullopt);
  // Swapped sides suggest a turned slide, so the message asks about it. The 4 x 3 grid below is no
  // swap of 2 x 3 and gets the plain message.
  EXPECT_EQ(array_map_mismatch(map, 3, 2, cells),
            "grid is 3 x 2 but the array map is 2 x 3: is the slide rotated?");
  EXPECT_EQ(array_map_mismatch(map, 4, 3, cells), "grid is 4 x 3 but the array map is 2 x 3");
  // Flipped: the empty place is found at A-1 instead of B-3.
  cells[0].estimated = true;
  cells[5].estimated = false;
  // A-1 is named but has no core, and B-3 has a core but no name: two places disagree.
  EXPECT_EQ(array_map_mismatch(map, 2, 3, cells),
            "the array map's filled places disagree with the cores found at 2 of 6 places: is the "
            "slide rotated or flipped?");
  // A faint core counts as found.
  cells[0].tissue = 0.5;
  // B-3 is estimated again and A-1 counts through its tissue, so the map fits once more.
  cells[5].estimated = true;
  EXPECT_EQ(array_map_mismatch(map, 2, 3, cells), std::nullopt);
  // Cells are matched by row and column. Index 4 is B-2, and B-3, which the map leaves blank, gets
  // an empty case ID.
  apply_array_map(map, cells);
  EXPECT_EQ(cells[4].case_id, "e");
  EXPECT_EQ(cells[5].case_id, "");
}

TEST(ArrayMap, FlagsTissueWhereTheMapNamesNoCase) {
  // 4 x 5, every place named but D-5, where a faint core is found: too few
  // to call the map turned, but QuPath would show it present with no case.
  std::string text = ",1,2,3,4,5\n";
  for (const char row : {'A', 'B', 'C', 'D'}) {
    text += row;
    // The comma is added even for D-5, so that place is there but blank and the row has as many
    // fields as the others.
    for (int c = 1; c <= 5; ++c) text += row == 'D' && c == 5 ? "," : ",case";
    text += '\n';
  }
  const ArrayMap map = read_array_map(text).value();
  std::vector<CellRecord> cells;
  for (const char row : {'A', 'B', 'C', 'D'}) {
    for (uint32_t c = 1; c <= 5; ++c) {
      CellRecord cell;
      cell.row = static_cast<uint32_t>(row - 'A');
      cell.column = c - 1;
      cells.push_back(cell);
    }
  }
  cells.back().estimated = true;
  EXPECT_EQ(array_map_mismatch(map, 4, 5, cells), std::nullopt);  // empty, as the map says
  cells.back().tissue = 0.3;
  // One place in 20 disagrees here, against 2 in 6 in the test above, so the message names the
  // place instead of asking about a turned slide.
  EXPECT_EQ(array_map_mismatch(map, 4, 5, cells),
            "tissue was found at 1 place the array map leaves empty: D-5");
}

}  // namespace
}  // namespace tmacut
