// tmacut-map on cut slides: its table names the files tmacut wrote, its
// squares are exactly the pixels of those files, and its files parse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "batch/map_arguments.hpp"
#include "export/cell_file_name.hpp"
#include "run_tool.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

namespace fs = std::filesystem;

struct TsvCell {
  std::string name, row, status;
  uint32_t column = 0;
  int64_t left = 0, top = 0, side = 0;
  double tissue = 0;
  std::string case_id, um_per_pixel, file;
  std::string block;  // a lattice's cells only
  std::string qc;     // assessed cores only
};

// QuPath's reading rules (testsuite/check_qupath_files.py) over a slide's
// GeoJSON and .qptma in `maps`, what they say written to `report`: the exit
// status.
int qupath_rules_check(const fs::path& maps, const std::string& stem, const fs::path& report) {
  const std::string check = std::string("python3 ") + TMACUT_SOURCE_DIR +
                            "/testsuite/check_qupath_files.py '" +
                            (maps / (stem + "_cells.geojson")).string() + "' '" +
                            (maps / (stem + ".qptma")).string() + "' > '" + report.string() + "'";
  return std::system(check.c_str());
}

std::vector<TsvCell> read_tsv(const fs::path& path) {
  std::istringstream in(read_file(path));
  std::string line;
  std::getline(in, line);
  const std::string header =
      "name\trow\tcolumn\tstatus\tcentre_x\tcentre_y\tleft\ttop\tside\ttissue\tcase_id\tum_"
      "per_pixel\tfile";
  // A lattice's cells say their block in a column of their own, and assessed
  // cores their QC and stains in the columns after.
  const std::string measures =
      "\tqc\tfragments\tlargest_fragment\tfold\tfocus\tink\tod_haematoxylin\tod_dab\tod_"
      "eosin\tdab_positive\tdab_weak\tdab_moderate\tdab_strong\th_score\tred_mean\tred_"
      "p95\tgreen_mean\tgreen_p95\tblue_mean\tblue_p95";
  std::string rest = line.starts_with(header) ? line.substr(header.size()) : line;
  const bool blocks = rest.starts_with("\tblock");
  if (blocks) rest = rest.substr(6);
  const bool assessed = rest == measures;
  if (!assessed) {
    EXPECT_EQ(rest, "") << line;
  }
  const size_t count = 13 + (blocks ? 1 : 0) + (assessed ? 20 : 0);
  std::vector<TsvCell> cells;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (line.ends_with('\t')) fields.emplace_back();
    EXPECT_EQ(fields.size(), count) << line;
    if (fields.size() < count) continue;
    TsvCell cell;
    cell.name = fields[0], cell.row = fields[1], cell.status = fields[3];
    cell.column = static_cast<uint32_t>(std::stoul(fields[2]));
    cell.left = std::stoll(fields[6]), cell.top = std::stoll(fields[7]),
    cell.side = std::stoll(fields[8]);
    cell.tissue = std::stod(fields[9]);
    cell.case_id = fields[10];
    cell.um_per_pixel = fields[11];
    cell.file = fields[12];
    if (blocks) cell.block = fields[13];
    if (assessed) cell.qc = fields[blocks ? 14 : 13];
    cells.push_back(cell);
  }
  return cells;
}

// Maps the slides of a folder tmacut has just cut (or lets tmacut-map cut
// them with `arguments`), and checks each against the cell files.
void expect_map_matches_cells(const fs::path& dir, const std::vector<std::string>& stems,
                              std::vector<std::string> arguments = {}) {
  // tmacut's own detection, whose cells tmacut wrote.
  arguments.insert(arguments.begin(), {"--detection", "exact"});
  const MapRun map = run_map_tool(dir, arguments);
  ASSERT_EQ(map.status, 0) << map.err;
  std::vector<std::string> named;
  for (const std::string& stem : stems) {
    const std::vector<TsvCell> cells = read_tsv(dir / "map" / (stem + "_cells.tsv"));
    ASSERT_FALSE(cells.empty()) << stem;
    const ReadPng slide = read_png(dir / "input" / (stem + ".png"));
    for (const TsvCell& cell : cells) {
      const std::string file = stem + "_" + cell.name + ".png";
      EXPECT_EQ(cell.file, file);
      named.push_back(file);
      EXPECT_EQ(cell.name, cell.row + "-" + std::to_string(cell.column));
      const ReadPng image = read_png(dir / "output" / file);
      ASSERT_EQ(image.width, cell.side) << file;
      // Inside the slide, the square is exactly the cell image.
      for (int64_t dy = 0; dy < cell.side; ++dy) {
        const int64_t y = cell.top + dy;
        if (y < 0 || y >= slide.height) continue;
        for (int64_t dx = 0; dx < cell.side; ++dx) {
          const int64_t x = cell.left + dx;
          if (x < 0 || x >= slide.width) continue;
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(image.pixels[3 * (dy * cell.side + dx) + c],
                      slide.pixels[3 * (y * slide.width + x) + c])
                << file << " at " << dx << ", " << dy;
          }
        }
      }
    }
    const std::string check = std::string("python3 ") +
                              TMACUT_SOURCE_DIR "/testsuite/check_map_files.py '" +
                              (dir / "map" / (stem + "_cells.tsv")).string() + "' '" +
                              (dir / "map" / (stem + "_cells.geojson")).string() + "' '" +
                              (dir / "map" / (stem + "_map.svg")).string() + "' > /dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0) << stem;
  }
  // The table names exactly the files tmacut wrote.
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, file_names(dir / "output"));
}

TEST(Map, AGeneratedSlideWithAKnownGrid) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan;
  plan.width = 2400, plan.height = 1800, plan.rows = 5, plan.cols = 7, plan.missing = 4,
  plan.seed = 11;
  plan.margin = -0.02;  // outer cells reach past the edge
  write_slide(dir.path(), "slide7.png", plan);
  ASSERT_EQ(run_tool(dir.path()).status, 0);
  expect_map_matches_cells(dir.path(), {"slide7"});
  const std::string tsv = read_file(dir / "map" / "slide7_cells.tsv");
  EXPECT_NE(tsv.find("\testimated\t"), std::string::npos);
  EXPECT_NE(tsv.find("\t-"), std::string::npos);  // a negative left or top
}

TEST(Map, TheRealSlide) {
  const fs::path real = real_slide_path();
  if (!fs::exists(real)) GTEST_SKIP() << "no real slide at " << real;
  TempDir dir;
  make_work_folders(dir.path());
  fs::copy_file(real, dir / "input" / "real.png");
  ASSERT_EQ(run_tool(dir.path()).status, 0);
  expect_map_matches_cells(dir.path(), {"real"});
}

TEST(Map, ASlideThatCannotBeCutIsMappedWithItsReasonAndTheRunGoesOn) {
  TempDir dir;
  make_work_folders(dir.path());
  write_rgb_png_file(dir / "input" / "a_blank.png", flat_image(1200, 900, 250, 250, 250));
  write_file(dir / "input" / "b_broken.png", "not a png");
  tools::SlidePlan plan;
  plan.width = 1000, plan.height = 750, plan.rows = 3, plan.cols = 4, plan.seed = 2;
  write_slide(dir.path(), "c_good.png", plan);
  const MapRun map = run_map_tool(dir.path(), {"-o", "maps"});
  EXPECT_EQ(map.status, 1);
  EXPECT_EQ(map.out, "\"input/a_blank.png\"\n\"input/b_broken.png\"\n\"input/c_good.png\"\n");
  EXPECT_NE(map.err.find("\"input/a_blank.png\": Sorry, we could not process this image!"),
            std::string::npos)
      << map.err;
  EXPECT_NE(map.err.find("tmacut-map: cannot decode \"input/b_broken.png\""), std::string::npos)
      << map.err;
  EXPECT_TRUE(map.err.ends_with(
      "tmacut-map: 1 cut, 0 to check, 2 not cut; the page: \"maps/index.html\"\n"))
      << map.err;
  EXPECT_NE(read_file(dir / "maps" / "c_good_record.json").find("\"verdict\": \"cut\""),
            std::string::npos);
  EXPECT_NE(read_file(dir / "maps" / "a_blank_record.json").find("\"verdict\": \"not cut\""),
            std::string::npos);
  const std::string svg = read_file(dir / "maps" / "a_blank_map.svg");
  EXPECT_NE(svg.find("a_blank: not cut: no "), std::string::npos);   // in plain words
  EXPECT_NE(svg.find("data:image/png;base64,"), std::string::npos);  // the slide is still shown
  const std::string tsv = read_file(dir / "maps" / "c_good_cells.tsv");
  EXPECT_EQ(tsv.find("name\trow"), 0u);
  EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\n'), 13);  // a header and 12 cells
  const std::string page = read_file(dir / "maps" / "index.html");
  EXPECT_NE(page.find("class=\"status-failed\">not cut: "), std::string::npos);
  EXPECT_NE(page.find("missing"), std::string::npos);  // tmacut has not run: no cell images

  // The good slide, blank on a rerun: its grid and sheet from the first run go.
  ASSERT_TRUE(fs::exists(dir / "maps" / "c_good.qptma"));
  ASSERT_TRUE(fs::exists(dir / "maps" / "c_good_sheet.png"));
  write_rgb_png_file(dir / "input" / "c_good.png", flat_image(1200, 900, 250, 250, 250));
  EXPECT_EQ(run_map_tool(dir.path(), {"-o", "maps"}).status, 1);
  EXPECT_FALSE(fs::exists(dir / "maps" / "c_good.qptma"));
  EXPECT_FALSE(fs::exists(dir / "maps" / "c_good_sheet.png"));
  EXPECT_EQ(read_file(dir / "maps" / "c_good_cells.tsv").find('\n') + 1,
            read_file(dir / "maps" / "c_good_cells.tsv").size());  // the header alone
}

// A slide thinner than its reduction leaves a working image with no rows:
// each detection reports it as the slide's own failure, and the run goes on.
TEST(Map, SlidesThinnerThanTheirReductionAreReportedByEitherDetection) {
  TempDir dir;
  make_work_folders(dir.path());
  write_rgb_png_file(dir / "input" / "a_row.png", flat_image(2000, 1, 255, 255, 255));
  write_rgb_png_file(dir / "input" / "b_column.png", flat_image(1, 2000, 255, 255, 255));
  write_rgb_png_file(dir / "input" / "c_strip.png", flat_image(5000, 2, 255, 255, 255));
  for (const char* detection : {"robust", "exact"}) {
    const MapRun map = run_map_tool(dir.path(), {"--detection", detection});
    EXPECT_EQ(map.status, 1) << detection << map.err;
    for (const char* stem : {"a_row", "b_column", "c_strip"}) {
      EXPECT_NE(map.err.find("\"input/" + std::string(stem) +
                             ".png\": Sorry, we could not process this image!"),
                std::string::npos)
          << detection << map.err;
      EXPECT_NE(read_file(dir / "map" / (std::string(stem) + "_map.svg")).find("not cut:"),
                std::string::npos);
    }
    EXPECT_NE(read_file(dir / "map" / "a_row_map.svg").find("thinner than the 2 pixels"),
              std::string::npos);
  }
}

// Specks are no cores: a slide strewn with a hundred thousand dark pixels
// makes no grid of thousands of cells under the robust detection (the exact
// one is tmacut's, whatever it makes of them).
TEST(Map, SpecksMakeNoGrid) {
  TempDir dir;
  make_work_folders(dir.path());
  DecodedImage image = flat_image(4000, 3000, 255, 255, 255);
  uint32_t state = 1;
  for (int k = 0; k < 100000; ++k) {
    state = state * 1664525u + 1013904223u;
    const size_t at = 3 * (static_cast<size_t>(state >> 8) % (4000u * 3000u));
    image.pixels[at] = image.pixels[at + 1] = image.pixels[at + 2] = 32;
  }
  write_rgb_png_file(dir / "input" / "specks.png", image);
  const MapRun map = run_map_tool(dir.path(), {"--detection", "robust"});
  EXPECT_EQ(map.status, 1) << map.err;
  EXPECT_NE(map.err.find("Sorry, we could not process this image! (no core-shaped tissue"),
            std::string::npos)
      << map.err;
}

// A blank slide is said to be blank on the page, whichever detection looked
// and whether the page is made by the run or again from its records: the
// record keeps why as a code, not as words to search.
TEST(Map, ABlankSlideIsSaidBlankOnThePageByEitherDetection) {
  for (const char* detection : {"exact", "robust"}) {
    TempDir dir;
    make_work_folders(dir.path());
    write_rgb_png_file(dir / "input" / "blank.png", flat_image(1600, 1200, 255, 255, 255));
    EXPECT_EQ(run_map_tool(dir.path(), {"--detection", detection}).status, 1) << detection;
    EXPECT_NE(read_file(dir / "map" / "blank_record.json").find("\"no_grid\": \"blank\""),
              std::string::npos)
        << detection;
    for (const bool again : {false, true}) {
      if (again) run_map_tool(dir.path(), {"--index-only"});
      const std::string page = read_file(dir / "map" / "index.html");
      EXPECT_NE(page.find("Nothing dark enough to be tissue was found"), std::string::npos)
          << detection << (again ? ", --index-only" : "");
      EXPECT_EQ(page.find("Open the map of the slide"), std::string::npos) << detection;
    }
  }
}

// A second cut of a slide replaces its first: the cells its earlier table
// lists go, and nothing else in the folder (another slide's cells, files
// the table never listed).
TEST(Map, ACutRemovesTheSlidesEarlierCellsAndNothingElse) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan = small_slide(5, 2);
  plan.width = 2000, plan.height = 1500, plan.rows = 4, plan.cols = 5;
  write_slide(dir.path(), "s.png", plan);
  write_file(dir / "output" / "s_X-1.png", "not listed");
  write_file(dir / "output" / "s_extra_A-1.png", "another slide's");
  ASSERT_EQ(run_map_tool(dir.path(), {"--cut", "--detection", "robust"}).status, 0);
  const std::vector<TsvCell> first = read_tsv(dir / "map" / "s_cells.tsv");
  // The same slide cut again with another grid: four rows of its cells lost.
  plan.rows = 2;
  write_slide(dir.path(), "s.png", plan);
  ASSERT_EQ(run_map_tool(dir.path(), {"--cut", "--detection", "robust"}).status, 0);
  std::vector<std::string> expected = {"s_X-1.png", "s_extra_A-1.png"};
  for (const TsvCell& cell : read_tsv(dir / "map" / "s_cells.tsv")) expected.push_back(cell.file);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(file_names(dir / "output"), expected);
  EXPECT_GT(first.size(), expected.size() - 2);
}

// Every file that names a lattice's cells says each one's block: the
// table's last column, the GeoJSON's measurement, the page's cell.
TEST(Map, ALatticesCellsSayTheirBlockInEveryFile) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan = small_slide(5, 2);
  plan.width = 2000, plan.height = 1500, plan.rows = 4, plan.cols = 5;
  write_slide(dir.path(), "s.png", plan);
  ASSERT_EQ(run_map_tool(dir.path(), {}).status, 0);
  const std::vector<TsvCell> cells = read_tsv(dir / "map" / "s_cells.tsv");
  ASSERT_EQ(cells.size(), 20u);
  for (const TsvCell& cell : cells) EXPECT_EQ(cell.block, "1") << cell.name;
  const std::string geojson = read_file(dir / "map" / "s_cells.geojson");
  EXPECT_NE(geojson.find("\"Block\": 1"), std::string::npos);
  EXPECT_NE(read_file(dir / "map" / "index.html").find("title=\"A-1, block 1"), std::string::npos);
}

// A core's QC flags reach every file a lab looks at: the table, QuPath's
// measurements (read by QuPath's rules), the record's counts and the page's
// tile and filter; --no-measures leaves them all out.
TEST(Map, EachCoresFlagsReachTheTableQuPathTheRecordAndThePage) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan = small_slide(5, 0);
  plan.width = 2000, plan.height = 1500, plan.rows = 4, plan.cols = 5;
  plan.core_faults = {{1, 1, tools::SlidePlan::CoreFault::ink}};
  write_slide(dir.path(), "s.png", plan);
  ASSERT_EQ(run_map_tool(dir.path(), {}).status, 0);
  for (const TsvCell& cell : read_tsv(dir / "map" / "s_cells.tsv"))
    EXPECT_EQ(cell.qc, cell.name == "B-2" ? "marked" : "pass") << cell.name;
  const std::string geojson = read_file(dir / "map" / "s_cells.geojson");
  EXPECT_NE(geojson.find("\"QC marked\": 1"), std::string::npos);
  EXPECT_NE(geojson.find("\"qc\": \"marked\""), std::string::npos);
  EXPECT_EQ(qupath_rules_check(dir / "map", "s", dir / "qupath.txt"), 0);
  const std::string record = read_file(dir / "map" / "s_record.json");
  EXPECT_NE(record.find("\"pass\": 19"), std::string::npos) << record;
  EXPECT_NE(record.find("\"marked\": 1"), std::string::npos) << record;
  const std::string page = read_file(dir / "map" / "index.html");
  EXPECT_NE(page.find("flagged qc-marked"), std::string::npos);
  EXPECT_NE(page.find("title=\"B-2, block 1, QC: marked"), std::string::npos);
  EXPECT_NE(page.find("id=\"only-marked\""), std::string::npos);

  ASSERT_EQ(run_map_tool(dir.path(), {"--no-measures"}).status, 0);
  EXPECT_TRUE(
      read_file(dir / "map" / "s_cells.tsv")
          .starts_with(
              "name\trow\tcolumn\tstatus\tcentre_x\tcentre_y\tleft\ttop\tside\ttissue\tcase_id\tum_"
              "per_pixel\tfile\tblock\n"));
  EXPECT_EQ(read_file(dir / "map" / "s_cells.geojson").find("QC"), std::string::npos);
  EXPECT_EQ(read_file(dir / "map" / "s_record.json").find("\"qc\""), std::string::npos);
  EXPECT_EQ(read_file(dir / "map" / "index.html").find("only-marked"), std::string::npos);
}

// A run that replaces a slide's map made by the other detection says so in
// one line; a rerun by the same detection says nothing.
TEST(Map, ARunReplacingAnotherDetectionsMapSaysSo) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "s.png", small_slide(5, 2));
  const std::string line =
      "tmacut-map: \"input/s.png\": its earlier map was made by the exact detection; this run's "
      "robust detection replaces it\n";
  const MapRun exact = run_map_tool(dir.path(), {"--detection", "exact"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_NE(read_file(dir / "map" / "s_record.json").find("\"detection\": \"exact\""),
            std::string::npos);
  const MapRun robust = run_map_tool(dir.path(), {});
  ASSERT_EQ(robust.status, 0) << robust.err;
  EXPECT_NE(robust.err.find(line), std::string::npos) << robust.err;
  const MapRun again = run_map_tool(dir.path(), {});
  EXPECT_EQ(again.err.find("detection replaces"), std::string::npos) << again.err;
}

// A rerun that cannot cut the slide (truncated while it was copied, gone
// from a share) leaves its last good cells, map and record, and says so.
TEST(Map, AFailedRerunKeepsTheLastGoodCells) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "s.png", small_slide(5, 2));
  ASSERT_EQ(run_map_tool(dir.path(), {"--cut", "--detection", "robust"}).status, 0);
  const std::vector<std::string> cells = file_names(dir / "output");
  ASSERT_FALSE(cells.empty());
  const std::string record = read_file(dir / "map" / "s_record.json");
  const std::string png = read_file(dir / "input" / "s.png");
  write_file(dir / "input" / "s.png", png.substr(0, png.size() / 2));
  const MapRun rerun = run_map_tool(dir.path(), {"--cut", "--detection", "robust"});
  EXPECT_EQ(rerun.status, 1);
  EXPECT_NE(
      rerun.err.find("\"input/s.png\": its earlier cells, map and record are kept as they were"),
      std::string::npos)
      << rerun.err;
  EXPECT_EQ(file_names(dir / "output"), cells);
  EXPECT_EQ(read_file(dir / "map" / "s_record.json"), record);
}

// A cells folder that holds the slides being read is refused before
// anything is written: a cell could take a slide's name, and the next run
// would read the cells as slides.
TEST(Map, ACellsFolderHoldingTheSlidesIsRefused) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "TMA.png", small_slide(5, 2));
  write_slide(dir.path(), "TMA_B-2.png", small_slide(6, 2));
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--cut", "--cells", "input"},
        std::vector<std::string>{"--cut", "--cells", "./input/", "--", "input/TMA.png"}}) {
    const MapRun run = run_map_tool(dir.path(), arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("holds the slides being read"), std::string::npos) << run.err;
    EXPECT_EQ(file_names(dir / "input"), (std::vector<std::string>{"TMA.png", "TMA_B-2.png"}));
    EXPECT_FALSE(fs::exists(dir / "map"));
  }
}

// A named pipe where tmacut-map reads a text (a grid, a reference, an array
// map, the skipped list, an earlier record) is never waited on: the option
// is refused, or the record counts as unreadable.
TEST(Map, ANamedPipeIsNeverWaitedOn) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "s.png", small_slide(3));
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.qptma").c_str(), 0644), 0);
  const std::string pipe = (dir / "pipe").string(), grid = (dir / "pipe.qptma").string();
  const struct {
    std::vector<std::string> arguments;
    const char* said;
  } cases[] = {
      {{"--grid", grid}, "it is a named pipe, not a regular file"},
      {{"--reference", grid}, "it is a named pipe, not a regular file"},
      {{"--reference", pipe}, "is a named pipe, not a regular file"},
      {{"--array-map", pipe}, "it is a named pipe, not a regular file"},
  };
  for (const auto& c : cases) {
    const MapRun map = run_map_tool(dir.path(), c.arguments);
    EXPECT_EQ(map.status, 2) << c.arguments[1] << map.err;
    EXPECT_NE(map.err.find(c.said), std::string::npos) << c.arguments[1] << map.err;
  }
  ASSERT_EQ(run_map_tool(dir.path(), {}).status, 0);
  fs::remove(dir / "map" / "s_record.json");
  ASSERT_EQ(mkfifo((dir / "map" / "s_record.json").c_str(), 0644), 0);
  const MapRun index = run_map_tool(dir.path(), {"--index-only", "--skipped", pipe});
  EXPECT_NE(index.status, 101);
  EXPECT_NE(index.err.find("--skipped \"" + pipe + "\": it is a named pipe"), std::string::npos)
      << index.err;
}

TEST(Map, TheIndexFromEarlierMapsIsThePageOfAFullRun) {
  TempDir dir;
  make_work_folders(dir.path());
  write_rgb_png_file(dir / "input" / "blank.png", flat_image(1200, 900, 250, 250, 250));
  tools::SlidePlan plan;
  plan.width = 1000, plan.height = 750, plan.rows = 3, plan.cols = 4, plan.missing = 1,
  plan.seed = 2;
  write_slide(dir.path(), "good.png", plan);
  run_tool(dir.path());
  EXPECT_EQ(run_map_tool(dir.path(), {}).status, 1);
  const std::string full = read_file(dir / "map" / "index.html");
  fs::remove(dir / "map" / "index.html");
  EXPECT_EQ(run_map_tool(dir.path(), {"--index-only"}).status, 1);
  EXPECT_EQ(read_file(dir / "map" / "index.html"), full);
}

// Under AddressSanitizer the address space is reserved up front, so a limit
// on it says nothing of the program's own needs.
#ifndef __SANITIZE_ADDRESS__
TEST(Map, ASlideTooLargeForTheMemoryAtHandIsThatSlidesReportAndTheRunGoesOn) {
  TempDir dir;
  make_work_folders(dir.path());
  write_file(dir / "input" / "a_large.png", png_claiming_size(12000, 9000));
  tools::SlidePlan plan;
  plan.width = 1000, plan.height = 750, plan.rows = 3, plan.cols = 4, plan.seed = 2;
  write_slide(dir.path(), "b_good.png", plan);
  RunOptions limited;
  limited.address_space_limit = 200l << 20;
  const MapRun map = run_map_tool(dir.path(), {}, limited);
  EXPECT_EQ(map.status, 1) << map.err;
  EXPECT_NE(map.err.find("tmacut-map: there was not enough memory to map \"input/a_large.png\""),
            std::string::npos)
      << map.err;
  EXPECT_EQ(read_tsv(dir / "map" / "b_good_cells.tsv").size(), 12u);
  EXPECT_NE(read_file(dir / "map" / "index.html").find("not enough memory"), std::string::npos);
}
#endif

// ./input's scans and images are slides as much as its PNGs; any other file
// is named with why it is passed over, never ignored without a word.
TEST(Map, EverySlideInInputIsMappedAndAnyOtherFileNamed) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "b.png", small_slide(3));
  for (const char* copy : {"A.PNG", "c.jpg", "d.tif"})
    fs::copy_file(dir / "input" / "b.png", dir / "input" / copy);
  std::ofstream(dir / "input" / "notes.txt") << "notes\n";
  std::ofstream(dir / "input" / ".DS_Store") << "";
  const MapRun map = run_map_tool(dir.path(), {});
  EXPECT_NE(map.err.find("tmacut-map: \"input/notes.txt\": skipped: its extension is not one "
                         "tmacut-map reads"),
            std::string::npos)
      << map.err;
  EXPECT_EQ(map.err.find(".DS_Store"), std::string::npos) << map.err;
#ifdef TMACUT_MAP_READS_SCANS
  EXPECT_EQ(map.status, 0) << map.err;
  EXPECT_EQ(map.out,
            "\"input/A.PNG\"\n\"input/b.png\"\n"
            "\"input/c.jpg\"\n  read level 0 of 1 (1000 x 750 pixels, downsample 1)\n"
            "\"input/d.tif\"\n  read level 0 of 1 (1000 x 750 pixels, downsample 1)\n");
  for (const char* stem : {"A", "b", "c", "d"})
    EXPECT_EQ(read_tsv(dir / "map" / (std::string(stem) + "_cells.tsv")).size(), 12u) << stem;
#else
  EXPECT_EQ(map.out, "\"input/b.png\"\n");
  EXPECT_NE(map.err.find("\"input/c.jpg\": skipped: this tmacut-map was built without libvips"),
            std::string::npos)
      << map.err;
#endif
}

#ifdef TMACUT_MAP_READS_SCANS
// What was read of a scan is said even of one too small to map.
TEST(Map, AScanTooSmallToMapStillSaysWhatWasRead) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan;
  plan.width = 800, plan.height = 600, plan.rows = 3, plan.cols = 4, plan.seed = 2;
  write_slide(dir.path(), "small.png", plan);
  fs::rename(dir / "input" / "small.png", dir / "input" / "small.tif");
  const MapRun map = run_map_tool(dir.path(), {"--detection", "exact"});
  EXPECT_EQ(map.status, 1) << map.err;
  EXPECT_EQ(map.out, "\"input/small.tif\"\n  read level 0 of 1 (800 x 600 pixels, downsample 1)\n");
  EXPECT_NE(map.err.find("smaller than 1000 pixels"), std::string::npos) << map.err;
}
#endif

// Files tmacut refuses are read by tmacut-map where it can (a PNG with
// transparency, flattened on white), or refused with what they are: a JPEG
// under a .png name, a PNG cut short.
TEST(Map, FilesTmacutRefusesAreReadOrSaidInPlainWords) {
  TempDir dir;
  make_work_folders(dir.path());
  const tools::PaintedSlide painted = tools::paint_slide(small_slide(3));
  write_rgb_png_file(dir / "input" / "rgb.png", painted.image);
  std::vector<uint16_t> rgba;
  for (size_t k = 0; k < painted.image.pixels.size(); k += 3) {
    for (size_t c = 0; c < 3; ++c) rgba.push_back(painted.image.pixels[k + c]);
    rgba.push_back(255);
  }
  std::ofstream(dir / "input" / "rgba.png", std::ios::binary)
      << encode_png(painted.image.width, painted.image.height, PngLayout{6, 8}, rgba);
  std::ofstream(dir / "input" / "photo.png", std::ios::binary)
      << std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(200, 'x');
  std::ofstream(dir / "input" / "short.png", std::ios::binary)
      << read_file(dir / "input" / "rgb.png").substr(0, 3000);
  const MapRun map = run_map_tool(dir.path(), {"--cut", "--cells", "cells"});
  EXPECT_EQ(map.status, 1) << map.err;
#ifdef TMACUT_MAP_READS_SCANS
  // JPEG data under a .png name is read as the JPEG it is: this one holds no
  // picture, and libvips says so.
  EXPECT_NE(map.err.find("\"input/photo.png\": the scan cannot be read: \"VipsJpeg: JPEG "
                         "datastream contains no image\""),
            std::string::npos)
      << map.err;
#else
  EXPECT_NE(map.err.find("\"input/photo.png\" as a PNG image: invalid signature (the file is "
                         "JPEG data under a .png name: give it its own extension"),
            std::string::npos)
      << map.err;
#endif
  EXPECT_NE(map.err.find("\"input/short.png\" as a PNG image: end of stream (the file ends "
                         "early: it was cut short (truncated?)"),
            std::string::npos)
      << map.err;
#ifdef TMACUT_MAP_READS_SCANS
  // The opaque RGBA slide's cells are the RGB slide's, byte for byte.
  size_t compared = 0;
  for (const auto& file : fs::directory_iterator(dir / "cells")) {
    const std::string name = file.path().filename().string();
    if (!name.starts_with("rgb_")) continue;
    EXPECT_EQ(read_file(file.path()), read_file(dir / "cells" / ("rgba_" + name.substr(4))))
        << name;
    ++compared;
  }
  EXPECT_EQ(compared, 12u);
#endif
}

TEST(Map, SlidesSharingAStemAreRefusedBeforeAnythingIsRead) {
  TempDir dir;
  fs::create_directories(dir / "x");
  fs::create_directories(dir / "y");
  const MapRun map = run_map_tool(dir.path(), {"x/s.png", "y/s.png"});
  EXPECT_EQ(map.status, 2);
  EXPECT_EQ(map.out, "");
  EXPECT_NE(map.err.find("two slides share the stem \"s\""), std::string::npos) << map.err;
  EXPECT_NE(map.err.find("\"x/s.png\" and \"y/s.png\""), std::string::npos) << map.err;
  EXPECT_FALSE(fs::exists(dir / "map"));
}

TEST(Map, ScalesThatWouldMakeCoordinatesInfiniteOrZeroAreRefused) {
  TempDir dir;
  for (const char* scale : {"inf", "infinity", "nan", "1e309", "1e308", "1e-320", "0", "-2", "2x",
                            "", " 2", "2 ", "0x10", "+2"}) {
    const MapRun map = run_map_tool(dir.path(), {"--scale", scale});
    EXPECT_EQ(map.status, 2) << scale;
    EXPECT_NE(map.err.find("--scale needs a number from 0.001 to 1000000"), std::string::npos)
        << scale;
  }
  EXPECT_FALSE(fs::exists(dir / "map"));
}

TEST(Map, ScanOptionsOutOfRangeAreRefused) {
  TempDir dir;
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{"--max-side", "999"}, "--max-side needs a whole number from 1000 to 1000000"},
           {{"--level", "-1"}, "--level needs a whole number from 0 to 1000"},
           {{"--level", "two"}, "--level needs a whole number"},
           {{"--cut-level", "0"}, "--cut-level needs --cut"},
           {{"--cut-level"}, "--cut-level needs a value"},
           // A scan is in level-0 pixels already: a scale would multiply twice.
           {{"--scale", "8", "--", "scan.svs"}, "--scale is for PNG slides"},
           {{"--detection", "fast"}, "--detection takes exact or robust"}}) {
    const MapRun map = run_map_tool(dir.path(), c.arguments);
    EXPECT_EQ(map.status, 2) << c.says;
    EXPECT_NE(map.err.find(c.says), std::string::npos) << map.err;
  }
  EXPECT_FALSE(fs::exists(dir / "map"));
}

TEST(Map, TheIndexRefusesATableItDidNotWrite) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan;
  plan.width = 1000, plan.height = 750, plan.rows = 3, plan.cols = 4, plan.seed = 2;
  write_slide(dir.path(), "s.png", plan);
  ASSERT_EQ(run_map_tool(dir.path(), {}).status, 0);
  std::string tsv = read_file(dir / "map" / "s_cells.tsv");
  const std::string injected = "<img src=x onerror=\"document.title='INJECTED'\">";
  tsv.replace(tsv.find("A-1\t"), 3, injected);
  write_file(dir / "map" / "s_cells.tsv", tsv);
  const MapRun map = run_map_tool(dir.path(), {"--index-only"});
  EXPECT_EQ(map.status, 1);
  EXPECT_NE(map.err.find("s_cells.tsv\" is not a cell table written by tmacut-map: line 2"),
            std::string::npos)
      << map.err;
  const std::string page = read_file(dir / "map" / "index.html");
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.find("is not a cell table"), std::string::npos);
}

// The slide viewers' files: QuPath's reading rules accept the GeoJSON and
// the TMA grid; an array map names the cases, and one turned a quarter is
// flagged; the slide's pixel size reaches every cell and the table.
TEST(Map, QuPathFilesCaseIdsFromTheArrayMapAndThePixelSize) {
  TempDir dir;
  make_work_folders(dir.path());
  tools::SlidePlan plan;
  plan.width = 2400, plan.height = 1800, plan.rows = 4, plan.cols = 6, plan.missing = 2,
  plan.seed = 31;
  const tools::PaintedSlide painted = tools::paint_slide(plan);
  // 4,000,000 pixels per metre across and down: 0.25 um per pixel.
  const std::string density("\0\x3d\x09\0\0\x3d\x09\0\x01", 9);
  write_file(dir / "input" / "s.png",
             with_chunk_after_header(png_of_image(painted.image), png_chunk("pHYs", density)));
  std::string list = "row,column,case_id\n", turned = ",1,2,3,4\n";
  for (uint32_t r = 0; r < plan.rows; ++r) {
    for (uint32_t c = 0; c < plan.cols; ++c) {
      const bool empty = std::count(painted.missing_cells.begin(), painted.missing_cells.end(),
                                    std::pair{r, c}) > 0;
      if (!empty)
        list += row_letters(r) + "," + std::to_string(c + 1) + ",P-" + cell_name(r, c) + "\n";
    }
  }
  for (uint32_t c = 0; c < plan.cols; ++c) turned += row_letters(c) + ",a,b,c,d\n";
  write_file(dir / "list.csv", list);
  write_file(dir / "turned.csv", turned);
  ASSERT_EQ(run_tool(dir.path()).status, 0);

  const std::string cell = read_file(dir / "output" / "s_A-1.png");
  EXPECT_NE(cell.find(std::string("pHYs") + density), std::string::npos);

  const MapRun fits = run_map_tool(dir.path(), {"--array-map", "list.csv"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(fits.err.find("warning"), std::string::npos) << fits.err;
  const std::vector<TsvCell> cells = read_tsv(dir / "map" / "s_cells.tsv");
  ASSERT_EQ(cells.size(), 24u);
  size_t estimated = 0;
  for (const TsvCell& c : cells) {
    EXPECT_EQ(c.um_per_pixel, "0.25");
    if (c.status == "estimated") {
      ++estimated;
      EXPECT_EQ(c.case_id, "") << c.name;  // the planted gaps hold no case
      EXPECT_LT(c.tissue, 0.02) << c.name;
    } else {
      EXPECT_EQ(c.case_id, "P-" + c.name);
      EXPECT_GT(c.tissue, 0.02) << c.name;
    }
  }
  EXPECT_EQ(estimated, 2u);
  const std::string qptma = read_file(dir / "map" / "s.qptma");
  EXPECT_EQ(std::count(qptma.begin(), qptma.end(), '\n'), 3 + 24);
  EXPECT_NE(qptma.find("\tfalse\t\n"), std::string::npos);  // an empty place, not present
  EXPECT_EQ(qupath_rules_check(dir / "map", "s", dir / "qupath.txt"), 0);
  // Every case reaches QuPath 0.4 and later (which read "Case ID").
  EXPECT_NE(read_file(dir / "qupath.txt").find(", 22 case IDs"), std::string::npos)
      << read_file(dir / "qupath.txt");

  const MapRun rotated = run_map_tool(dir.path(), {"--array-map", "turned.csv"});
  EXPECT_EQ(rotated.status, 0);
  const std::string flag = "grid is 4 x 6 but the array map is 6 x 4: is the slide rotated?";
  EXPECT_NE(rotated.err.find("\"input/s.png\": warning: " + flag), std::string::npos)
      << rotated.err;
  // The record keeps the warning apart from the caption, so the page made
  // again from it shows it as a warning, not among the figures.
  EXPECT_NE(read_file(dir / "map" / "s_record.json").find("\"warnings\": [\n  \"" + flag),
            std::string::npos);
  for (const bool again : {false, true}) {
    if (again) run_map_tool(dir.path(), {"--index-only"});
    EXPECT_NE(read_file(dir / "map" / "index.html").find("<p class=\"warning\">warning: " + flag),
              std::string::npos);
  }
  // Cells keep their names: nothing is renamed.
  EXPECT_TRUE(fs::exists(dir / "output" / "s_A-6.png"));

  const MapRun bad = run_map_tool(dir.path(), {"--array-map", "absent.csv"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("the array map \"absent.csv\""), std::string::npos) << bad.err;

  // The 72-dpi placeholder most tools write (2835 pixels a metre: 352.7 um a
  // pixel) is no scanner's resolution: the pixel size is unknown, not 352.7.
  const std::string placeholder("\0\0\x0b\x13\0\0\x0b\x13\x01", 9);
  write_file(dir / "input" / "s.png",
             with_chunk_after_header(png_of_image(painted.image), png_chunk("pHYs", placeholder)));
  ASSERT_EQ(run_map_tool(dir.path(), {}).status, 0);
  for (const TsvCell& c : read_tsv(dir / "map" / "s_cells.tsv")) EXPECT_EQ(c.um_per_pixel, "");
}

// A grey, a yellowish and a fluorescence slide: the background step finds the
// grid the generator planted, and the cells are the slide's own pixels.
TEST(Map, GreyTintedAndFluorescentSlidesAreCutInTheirOwnColours) {
  struct Case {
    const char* name;
    double tint[3];
    bool fluorescence;
    const char* step;
  };
  const Case cases[] = {
      {"grey", {0.82, 0.83, 0.85}, false, "background grey"},
      {"yellowish", {1.0, 0.95, 0.78}, false, "balanced for detection"},
      {"fluorescence", {1.0, 1.0, 1.0}, true, "background dark"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    make_work_folders(dir.path());
    tools::SlidePlan plan;
    plan.width = 2000, plan.height = 1500, plan.rows = 4, plan.cols = 5, plan.missing = 2;
    plan.seed = 41;
    std::copy(std::begin(c.tint), std::end(c.tint), plan.tint);
    plan.fluorescence = c.fluorescence;
    const tools::PaintedSlide painted = tools::paint_slide(plan);
    write_rgb_png_file(dir / "input" / "s.png", painted.image);
    // As it is, the slide cannot be cut, and the report says what to try.
    const MapRun as_is = run_map_tool(dir.path(), {"--detection", "exact"});
    EXPECT_EQ(as_is.status, 1) << c.name;
    EXPECT_NE(as_is.err.find("try --background"), std::string::npos) << c.name << as_is.err;
    expect_map_matches_cells(dir.path(), {"s"}, {"--cut", "--background", "auto"});
    std::vector<std::string> estimated;
    for (const TsvCell& cell : read_tsv(dir / "map" / "s_cells.tsv"))
      if (cell.status == "estimated") estimated.push_back(cell.name);
    std::vector<std::string> planted;
    for (const auto& [r, col] : painted.missing_cells) planted.push_back(cell_name(r, col));
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(estimated, planted) << c.name;
    EXPECT_EQ(read_tsv(dir / "map" / "s_cells.tsv").size(), 20u) << c.name;
    EXPECT_NE(read_file(dir / "map" / "s_record.json").find(c.step), std::string::npos)
        << c.name << ": " << read_file(dir / "map" / "s_record.json");
  }
}

// On white slides the background step changes nothing: tmacut-map's cut is
// tmacut's, byte for byte.
TEST(Map, TheCutOfAWhiteSlideIsTmacutsCutByteForByte) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "generated.png", small_slide(51));
  const fs::path real = real_slide_path();
  if (fs::exists(real)) fs::copy_file(real, dir / "input" / "real.png");
  ASSERT_EQ(run_tool(dir.path()).status, 0);
  const MapRun map = run_map_tool(
      dir.path(), {"--detection", "exact", "--cut", "--background", "auto", "--cells", "cut"});
  ASSERT_EQ(map.status, 0) << map.err;
  ASSERT_EQ(file_names(dir / "cut"), file_names(dir / "output"));
  for (const std::string& name : file_names(dir / "output"))
    EXPECT_TRUE(read_file(dir / "cut" / name) == read_file(dir / "output" / name)) << name;
  EXPECT_NE(read_file(dir / "map" / "generated_record.json").find(": as it is"), std::string::npos);
}

TEST(Map, HelpAndWrongArguments) {
  TempDir dir;
  const MapRun help = run_map_tool(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("usage: tmacut-map"), 0u);
  const MapRun wrong = run_map_tool(dir.path(), {"--colour"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "tmacut-map: unknown option \"--colour\"; tmacut-map --help lists them\n");
  // A value misspelt: its line, and where the options are, not fifty lines of them.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--cell-format", "tiff"}, {"--cells"}}) {
    const MapRun misspelt = run_map_tool(dir.path(), arguments);
    EXPECT_EQ(misspelt.status, 2);
    EXPECT_TRUE(misspelt.err.ends_with("\ntmacut-map --help lists the options\n")) << misspelt.err;
    EXPECT_EQ(std::count(misspelt.err.begin(), misspelt.err.end(), '\n'), 2) << misspelt.err;
  }
  EXPECT_FALSE(fs::exists(dir / "map"));
  // Without input/, nothing is made: the run says where it looked.
  const MapRun empty = run_map_tool(dir.path(), {});
  EXPECT_EQ(empty.status, 0);
  EXPECT_NE(empty.err.find("there is no ./input here"), std::string::npos) << empty.err;
  EXPECT_FALSE(fs::exists(dir / "map"));
  EXPECT_FALSE(fs::exists(dir / "output"));
}

}  // namespace
}  // namespace tmacut::testing

namespace tmacut {
namespace {

// Every tmacut-map command the README and the guides show is one tmacut-map
// takes: an option renamed or removed fails here before a lab types it.
TEST(Docs, EveryTmacutMapCommandShownIsOneItTakes) {
  const auto is_scan = [](const std::string& path) { return !path.ends_with(".png"); };
  size_t commands = 0;
  for (const char* guide : {"README.md", "docs/outputs.md", "docs/scans.md", "docs/grids.md",
                            "docs/workflow.md", "docs/troubleshooting.md", "docs/python.md"}) {
    std::istringstream lines(testing::read_file(std::filesystem::path(TMACUT_SOURCE_DIR) / guide));
    bool in_code = false;
    for (std::string line; std::getline(lines, line);) {
      const size_t start = line.find_first_not_of(' ');
      if (start != std::string::npos && line.compare(start, 3, "```") == 0) in_code = !in_code;
      if (!in_code || start == std::string::npos) continue;
      std::string command = line.substr(start);
      if (!command.starts_with("tmacut-map") || command.starts_with("tmacut-map:")) continue;
      command = command.substr(0, command.find('#'));
      std::vector<std::string> arguments;
      std::istringstream words(command);
      for (std::string word; words >> word;) arguments.push_back(word);
      arguments.erase(arguments.begin());
      const MapArguments parsed = parse_map_arguments(arguments, is_scan);
      EXPECT_NE(parsed.action, MapArguments::Action::refuse)
          << guide << ": " << line << ": " << parsed.message;
      ++commands;
    }
  }
  EXPECT_GE(commands, 9u);
}

}  // namespace
}  // namespace tmacut
