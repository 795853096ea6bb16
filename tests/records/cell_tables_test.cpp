#include "records/cell_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/text_lines.hpp"

namespace tmacut {
namespace {

// The first cell keeps the default place A-1. The second has a two-letter row, an estimated status
// and a case ID with a tab and a newline, the characters that separate fields and lines.
std::vector<CellRecord> two_cells() {
  std::vector<CellRecord> cells(2);
  cells[0].case_id = "case 7", cells[0].tissue = 0.5;
  cells[1].row = 27, cells[1].column = 11, cells[1].estimated = true;
  cells[1].case_id = "tab\there\nline", cells[1].tissue = 0.01;
  for (CellRecord& cell : cells) cell.centre = {100, 90}, cell.square = {-20, -30, 240};
  return cells;
}

TEST(CellTables, TheTableReadsBackAsWritten) {
  // What is read back must not depend on the scale, so the same checks run under two of them.
  for (const TableScale scale : {TableScale{1.0, 0}, TableScale{2.5, 0.2201}}) {
    const Expected<TsvCells> table = read_cells_tsv(cells_tsv(two_cells(), scale, "s"));
    ASSERT_TRUE(table) << table.error();
    const TsvCells& read = *table;
    ASSERT_EQ(read.cells.size(), 2u);
    EXPECT_EQ(read.cells[1].name(), "AB-12");
    EXPECT_EQ(read.cells[1].row, 27u);  // AB, counted from 0
    EXPECT_EQ(read.cells[1].column, 11u);
    EXPECT_TRUE(read.cells[1].estimated);
    EXPECT_EQ(read.cells[0].tissue, 0.5);
    EXPECT_EQ(read.cells[0].case_id, "case 7");
    // The tab and the newline are each written as a space. The original characters are lost for
    // good, but the row keeps its number of fields.
    EXPECT_EQ(read.cells[1].case_id, "tab here line");  // a case ID never breaks the table
  }
}

TEST(CellTables, TheFileColumnNamesEachCellsFileAsATableFieldMayHoldIt) {
  std::vector<CellRecord> cells = two_cells();
  // A given name takes the place of the grid name in the file name. It contains a dot, yet the
  // extension read back below must be .ome.tif, neither shorter nor longer.
  cells[1].given_name = "core.7";
  // The tab in the stem becomes a space, as in a case ID, while the leading equals sign gets no
  // apostrophe: the field has to match the name of a real file.
  const std::string table = cells_tsv(cells, TableScale{1.0, 0}, "=slide\t1", ".ome.tif");
  const std::vector<std::string> lines = text_lines(table);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("\tum_per_pixel\tfile"));
  // The file's own name: a stem that starts like a formula keeps it.
  EXPECT_TRUE(lines[1].ends_with("\t=slide 1_A-1.ome.tif")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("\t=slide 1_core.7.ome.tif")) << lines[2];
  ASSERT_TRUE(read_cells_tsv(table)) << read_cells_tsv(table).error();
  EXPECT_EQ(read_cells_tsv(table)->cell_extension, ".ome.tif");
  // Without an extension argument the files are named .png.
  EXPECT_TRUE(text_lines(cells_tsv(cells, TableScale{1.0, 0}, "s"))[1].ends_with("\ts_A-1.png"));
  // A stem that is not UTF-8 leaves the table UTF-8.
  EXPECT_TRUE(text_lines(cells_tsv(cells, TableScale{1.0, 0}, "ab\xC2"))[1].ends_with(
      "\tab\xEF\xBF\xBD_A-1.png"));
}

TEST(CellTables, ACaseIdStartingLikeAFormulaIsNotRunByASpreadsheet) {
  // What counts is the first character: =, +, -, @, a tab or a carriage return gets an apostrophe
  // in front. An equals sign further in is harmless, and text that already starts with an
  // apostrophe is left as it is, which makes a second pass change nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "'\rx"},
      {"case=7", "case=7"},
      {"'=x", "'=x"},
      {"", ""},
  };
  for (const auto& [given, shown] : cases) EXPECT_EQ(spreadsheet_safe(given), shown) << given;
  std::vector<CellRecord> cells = two_cells();
  cells[0].case_id = "=1+1";
  const Expected<TsvCells> table = read_cells_tsv(cells_tsv(cells, TableScale{1.0, 0}, "s"));
  ASSERT_TRUE(table) << table.error();
  const TsvCells& read = *table;
  // The apostrophe is part of the text once written; reading does not take it off.
  EXPECT_EQ(read.cells[0].case_id, "'=1+1");
  // Read back and written again, it gains no second apostrophe.
  EXPECT_EQ(read_cells_tsv(cells_tsv(read.cells, TableScale{1.0, 0}, "s"))->cells[0].case_id,
            "'=1+1");
}

TEST(CellTables, AForeignTableIsRefusedWithItsFirstFault) {
  // A table written before the file column: still read, and checked alike.
  const std::string header =
      "name\trow\tcolumn\tstatus\tcentre_x\tcentre_y\tleft\ttop\tside\ttissue\tcase_id\tum_per_"
      "pixel\n";
  // The eight fields after the status: centre, left, top, side, tissue share, case ID and an empty
  // pixel size. With the four before them they make the 12 that the older header asks for.
  const std::string numbers = "\t1\t2\t-3\t4.500\t5\t0.2500\tcase\t\n";
  const std::string with_file = header.substr(0, header.size() - 1) + "\tfile\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", "its first line is not the header"},
      {"a,b,c\n", "its first line is not the header"},
      {header + "<img src=x onerror=alert(1)>\tA\t1\tdetected" + numbers,
       "line 2: the name is neither"},
      {header + "A-1\tA\t1\tdetected\t1\t2\n", "line 2: it has 6 fields, not 12"},
      {with_file + "A-1\tA\t1\tdetected" + numbers, "line 2: it has 12 fields, not 13"},
      {header + "a-1\ta\t1\tdetected" + numbers, "line 2: the row is not letters"},
      {header + "A-0\tA\t0\tdetected" + numbers, "line 2: the column is not a number from 1"},
      {header + "A-1\tA\t1\tmaybe" + numbers, "line 2: the status is neither"},
      {header + "A-1\tA\t1\tdetected\t1\t2\t-3\t4e5\t5\t0\t\t\n",
       "line 2: a coordinate is not a number"},
      {header + "A-1\tA\t1\tdetected\tinf\t2\t-3\t4\t5\t0\t\t\n",
       "line 2: a coordinate is not a number"},
      {header + "A-1\tA\t1\tdetected\t1\t2\t-3\t4\t5\t1.5\t\t\n",
       "line 2: the tissue share is not"},
      {header + "A-1\tA\t1\tdetected\t1\t2\t-3\t4\t5\t0.1\t\tx\n", "line 2: the pixel size is not"},
      {header + "A-1\tA\t1\tdetected" + numbers + "B-1\tB\t1\tdetected\t1\t2\t3\t4\t\t0\t\t\n",
       "line 3: a coordinate is not a number"},
  };
  for (const auto& [text, fault] : cases) {
    const Expected<TsvCells> read = read_cells_tsv(text);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.error().find(fault), 0u) << read.error();
  }
}

// Assessed cores say their QC and stains in columns after the block's, empty
// where a figure does not apply, and the table reads them back.
TEST(CellTables, EachCoresQcAndStainsReadBack) {
  // The three cells cover the three cases: a bright-field core, a core with channel figures
  // instead, and a core without an assessment.
  std::vector<CellRecord> cells(3);
  cells[0].block = 1, cells[1].column = 1, cells[1].block = 1, cells[2].column = 2;
  cells[2].block = 2;
  CoreAssessment bright;
  bright.qc.tissue = 0.2, bright.qc.fragments = 3, bright.qc.largest_fragment = 0.5;
  bright.qc.focus_ratio = 0.75, bright.qc.flags = {QcFlag::little_tissue, QcFlag::in_pieces};
  bright.stain.first = 0.31, bright.stain.second = 0.42, bright.stain.positive = 0.6;
  bright.stain.weak = 0.3, bright.stain.moderate = 0.2, bright.stain.strong = 0.1;
  // The H-score weighs the shares by strength: 100 * (1 * 0.3 + 2 * 0.2 + 3 * 0.1) = 100. The
  // three shares also add up to the positive 0.6.
  bright.stain.h_score = 100;
  cells[0].assessment = bright;
  CoreAssessment dark;
  dark.stain.bright_field = false;
  dark.stain.channel_mean = {12.5, 80.25, 3};
  dark.stain.channel_p95 = {40, 200, 9};
  cells[1].assessment = dark;
  const std::string table = cells_tsv(cells, TableScale{1.0, 0}, "s");
  const std::vector<std::string> lines = text_lines(table);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(
      lines[0].ends_with("\tfile\tblock\tqc\tfragments\tlargest_fragment\tfold\tfocus\t"
                         "ink\tod_haematoxylin\tod_dab\tod_eosin\tdab_positive\tdab_weak\t"
                         "dab_moderate\tdab_strong\th_score\tred_mean\tred_p95\tgreen_"
                         "mean\tgreen_p95\tblue_mean\tblue_p95"))
      << lines[0];
  // The second stain is written under od_dab, so od_eosin stays empty, and so do the six channel
  // columns at the end. An empty field means that the figure does not apply, which differs from
  // the 0.0000 written for fold and ink.
  EXPECT_TRUE(
      lines[1].ends_with("\t1\tlittle_tissue,in_pieces\t3\t0.5000\t0.0000\t0.750\t0.0000\t"
                         "0.3100\t0.4200\t\t0.6000\t0.3000\t0.2000\t0.1000\t100.0\t\t\t\t\t\t"))
      << lines[1];
  // No flags are written as pass. The focus is empty, then the eight stain columns from
  // od_haematoxylin to h_score are empty, and the channels follow as pairs of a mean with two
  // decimals and a whole p95.
  EXPECT_TRUE(
      lines[2].ends_with("\tpass\t0\t0.0000\t0.0000\t\t0.0000\t\t\t\t\t\t\t\t\t12.50\t40\t"
                         "80.25\t200\t3.00\t9"))
      << lines[2];
  // A cell without an assessment (none was asked for) leaves its columns empty.
  EXPECT_TRUE(lines[3].ends_with("\t2" + std::string(20, '\t'))) << lines[3];
  const Expected<TsvCells> read = read_cells_tsv(table);
  ASSERT_TRUE(read) << read.error();
  // The assessment is optional, so its presence must be asserted before it is dereferenced.
  ASSERT_TRUE(read->cells[0].assessment);
  const CoreAssessment& back = *read->cells[0].assessment;
  EXPECT_EQ(back.qc.flags, bright.qc.flags);
  EXPECT_EQ(back.qc.fragments, 3u);
  EXPECT_DOUBLE_EQ(back.qc.focus_ratio, 0.75);
  EXPECT_DOUBLE_EQ(back.stain.second, 0.42);
  EXPECT_DOUBLE_EQ(back.stain.h_score, 100);
  // The table has no column for bright_field, so the reader has to tell it from which stain
  // figures are filled in.
  EXPECT_TRUE(back.stain.bright_field);
  ASSERT_TRUE(read->cells[1].assessment);
  EXPECT_FALSE(read->cells[1].assessment->stain.bright_field);
  EXPECT_DOUBLE_EQ(read->cells[1].assessment->stain.channel_p95[1], 200);
  EXPECT_EQ(read->cells[0].block, 1u);
  // A qc that is not one, or a figure that is no number: the line is refused.
  std::string broken = table;
  // 23 is the length of the flag text being replaced, so the tabs around it stay and the line
  // keeps its number of fields.
  broken.replace(broken.find("little_tissue,in_pieces"), 23, "smudged");
  EXPECT_EQ(read_cells_tsv(broken).error(),
            "line 2: the qc is neither pass nor flags joined by \",\"");
  // Starting again from the good table keeps the bad qc from being reported first.
  broken = table;
  broken.replace(broken.find("100.0"), 5, "high");
  EXPECT_EQ(read_cells_tsv(broken).error(), "line 2: the h_score is not a number");
}

// A multiplexed scan's every channel follows the measures, two columns each
// by its number, read back in order; a header whose channels skip a number
// is no table of ours.
TEST(CellTables, AScansChannelsFollowTheMeasuresAndReadBack) {
  std::vector<CellRecord> cells(3);
  cells[1].column = 1, cells[2].column = 2;
  for (CellRecord& cell : cells) {
    cell.assessment = CoreAssessment{};
    cell.assessment->stain.bright_field = false;
  }
  cells[0].assessment->stain.scan_channels = {{2392.96875, 2930}, {-0.5, 0.25}};
  cells[1].assessment->stain.scan_channels = {{6044, 6838}, {1e9, 3e9}};
  // A core without tissue the scan holds a number for has no figure, not 0.
  cells[2].assessment->stain.scan_channels = {{std::nan(""), std::nan("")}, {1, 2}};
  const std::string table = cells_tsv(cells, TableScale{1.0, 0}, "s");
  const std::vector<std::string> lines = text_lines(table);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(
      lines[0].ends_with("\tblue_p95\tchannel_0_mean\tchannel_0_p95\tchannel_1_mean\t"
                         "channel_1_p95"))
      << lines[0];
  EXPECT_TRUE(lines[1].ends_with("\t2392.9688\t2930.0000\t-0.5000\t0.2500")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("\t1000000000.0000\t3000000000.0000")) << lines[2];
  EXPECT_TRUE(lines[3].ends_with("\t\t\t1.0000\t2.0000")) << lines[3];
  const Expected<TsvCells> read = read_cells_tsv(table);
  ASSERT_TRUE(read) << read.error();
  const std::vector<ChannelMeasure> back = read->cells[1].assessment->stain.scan_channels;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], (ChannelMeasure{6044, 6838}));
  EXPECT_EQ(back[1], (ChannelMeasure{1e9, 3e9}));
  EXPECT_DOUBLE_EQ(read->cells[0].assessment->stain.scan_channels[1].mean, -0.5);
  EXPECT_TRUE(std::isnan(read->cells[2].assessment->stain.scan_channels[0].p95));
  std::string skipped = table;
  skipped.replace(skipped.find("channel_1_mean"), 14, "channel_2_mean");
  EXPECT_FALSE(read_cells_tsv(skipped));
  std::string broken = table;
  broken.replace(broken.find("6838.0000"), 9, "nan");
  EXPECT_EQ(read_cells_tsv(broken).error(), "line 3: the channel_0_p95 is not a number");
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// A lattice's cells say their block in a last column, read back with the
// rest; other grids' tables keep their columns.
TEST(CellTables, ALatticesCellsSayTheirBlock) {
  // Column 5 counts from 0, so the second cell is A-6. Both cells lack an assessment, so the block
  // is the last column.
  std::vector<CellRecord> cells(2);
  cells[0].row = 0, cells[0].column = 0, cells[0].block = 1;
  cells[1].row = 0, cells[1].column = 5, cells[1].block = 2;
  const std::string table = cells_tsv(cells, TableScale{1.0, 0}, "s", ".ome.tif");
  const std::vector<std::string> lines = text_lines(table);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("\tfile\tblock"));
  EXPECT_TRUE(lines[2].ends_with("\ts_A-6.ome.tif\t2")) << lines[2];
  const Expected<TsvCells> read = read_cells_tsv(table);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->cells[0].block, 1u);
  EXPECT_EQ(read->cells[1].block, 2u);
  // The extension must still be found although the file column is no longer the last.
  EXPECT_EQ(read->cell_extension, ".ome.tif");
  // Block 0 stands for no block. When it holds for the whole table, the column is left out.
  for (CellRecord& cell : cells) cell.block = 0;
  EXPECT_TRUE(text_lines(cells_tsv(cells, TableScale{1.0, 0}, "s"))[0].ends_with("\tfile"));
  // A block that is no number: the line is refused.
  const std::string broken = table.substr(0, table.size() - 2) + "B\n";
  EXPECT_EQ(read_cells_tsv(broken).error(), "line 3: the block is not a number");
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// A resolution no scanner gives (72 or 96 dpi, a program's default) is a
// placeholder: no pixel size is taken from it.
TEST(CellTables, APlaceholderResolutionGivesNoPixelSize) {
  // Resolutions are in pixels per metre: 72 / 0.0254 is about 2835 and 96 / 0.0254 about 3780.
  EXPECT_EQ(table_scale(1, 2835).um_per_pixel, 0);  // 72 dpi
  EXPECT_EQ(table_scale(1, 3780).um_per_pixel, 0);  // 96 dpi
  // A metre is 1000000 um, so 4000000 pixels per metre make 0.25 um each. On the coarser level
  // 250000 make 4 um, and dividing by 16 brings that back to 0.25 at full size.
  EXPECT_NEAR(table_scale(1, 4000000).um_per_pixel, 0.25, 1e-12);
  EXPECT_NEAR(table_scale(16, 250000).um_per_pixel, 0.25, 1e-12);  // a level 16 times coarser
  EXPECT_TRUE(placeholder_resolution(2835));
  // The factor is passed here too: 250000 * 16 = 4000000 pixels per metre at full size.
  EXPECT_FALSE(placeholder_resolution(250000, 16));
  EXPECT_FALSE(placeholder_resolution(0));  // unknown, not a placeholder
}

}  // namespace
}  // namespace tmacut
