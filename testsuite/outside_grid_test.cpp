// Grids from outside the slide: a grid given in a file is cut as drawn, and
// serial sections of one block are named by a reference section's grid.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/cell_file_name.hpp"
#include "run_tool.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

namespace fs = std::filesystem;

// A table's lines as fields.
std::vector<std::vector<std::string>> table_rows(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(read_file(path));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// A block of 6 x 8 places with four left empty, on a slide with room to turn.
tools::SlidePlan block_plan() {
  tools::SlidePlan plan;
  plan.width = 2400, plan.height = 1800, plan.rows = 6, plan.cols = 8, plan.missing = 4;
  plan.seed = 9;
  plan.margin = 0.15;
  return plan;
}

struct SectionCase {
  const char* what;
  double turn, shift_x, shift_y;
  bool mirrored;
  uint32_t lost, folded;
  double pale;
  bool warned_mirrored;
};

class SerialSections : public ::testing::TestWithParam<SectionCase> {};

// Each section's cores get the names of their places in the block, as the
// reference section (cut straight) names them.
TEST_P(SerialSections, NameEveryCoreAsTheReferenceDoes) {
  const SectionCase& c = GetParam();
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "reference.png", block_plan());
  tools::SlidePlan section = block_plan();
  section.section = 1;
  section.section_turn = c.turn;
  section.section_shift_x = c.shift_x;
  section.section_shift_y = c.shift_y;
  section.section_mirrored = c.mirrored;
  section.lost = c.lost;
  section.folded = c.folded;
  section.pale = c.pale;
  const tools::PaintedSlide painted = tools::paint_slide(section);
  write_rgb_png_file(dir / "input" / "section.png", painted.image);

  const MapRun reference =
      run_map_tool(dir.path(), {"--detection", "robust", "--", "input/reference.png"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const MapRun run = run_map_tool(dir.path(), {"--detection", "robust", "--reference",
                                               "map/reference.qptma", "--", "input/section.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("mirrored") != std::string::npos, c.warned_mirrored) << run.err;

  size_t painted_count = 0;
  for (const tools::PlaceTruth& place : painted.places)
    painted_count += place.state == tools::PlaceTruth::State::painted;
  size_t detected = 0;
  for (const std::vector<std::string>& cell : table_rows(dir / "map" / "section_cells.tsv")) {
    if (cell[3] != "detected") continue;
    ++detected;
    const double x = std::stod(cell[4]), y = std::stod(cell[5]);
    const tools::PlaceTruth* nearest = nullptr;
    double best = HUGE_VAL;
    for (const tools::PlaceTruth& place : painted.places) {
      const double d = std::hypot(place.x - x, place.y - y);
      if (d < best) best = d, nearest = &place;
    }
    EXPECT_EQ(cell[0], cell_name(nearest->row, nearest->column)) << c.what;
    EXPECT_LT(best, 40.0) << c.what << " " << cell[0];
  }
  EXPECT_EQ(detected, painted_count) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Block, SerialSections,
    ::testing::Values(SectionCase{"shifted", 0, 0.6, -0.4, false, 0, 0, 0, false},
                      SectionCase{"turned", 7, 0.4, 0.3, false, 0, 0, 0, false},
                      SectionCase{"turned_back", -10, 0, 0, false, 0, 0, 0, false},
                      SectionCase{"mirrored", 3, 0, 0, true, 0, 0, 0, true},
                      SectionCase{"turned_round", 178, 0.3, 0, false, 0, 0, 0, false},
                      SectionCase{"cores_lost_and_folded", 2, 0, 0, false, 3, 2, 0, false},
                      SectionCase{"another_stain", 4, -0.5, 0.2, false, 0, 0, 0.6, false}),
    [](const ::testing::TestParamInfo<SectionCase>& row) { return std::string(row.param.what); });

// The array map's case IDs follow the reference's places: a core has the
// same case on a turned and mirrored section as on the reference.
TEST(ReferenceSections, CaseIdsFollowTheReferencesPlaces) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "reference.png", block_plan());
  tools::SlidePlan section = block_plan();
  section.section = 2;
  section.section_turn = 5;
  section.section_mirrored = true;
  const tools::PaintedSlide painted = tools::paint_slide(section);
  write_rgb_png_file(dir / "input" / "section.png", painted.image);
  std::string cases = "row,column,case_id\n";
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t c = 0; c < 8; ++c)
      cases += row_letters(r) + "," + std::to_string(c + 1) + ",case " + std::to_string(r * 8 + c) +
               "\n";
  write_file(dir / "cases.csv", cases);
  ASSERT_EQ(run_map_tool(dir.path(), {"--detection", "robust", "--", "input/reference.png"}).status,
            0);
  const MapRun run =
      run_map_tool(dir.path(), {"--detection", "robust", "--array-map", "cases.csv", "--reference",
                                "map/reference.qptma", "--", "input/section.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  size_t checked = 0;
  for (const std::vector<std::string>& cell : table_rows(dir / "map" / "section_cells.tsv")) {
    if (cell[3] != "detected") continue;
    const double x = std::stod(cell[4]), y = std::stod(cell[5]);
    const tools::PlaceTruth* nearest = &painted.places.front();
    for (const tools::PlaceTruth& place : painted.places)
      if (std::hypot(place.x - x, place.y - y) < std::hypot(nearest->x - x, nearest->y - y))
        nearest = &place;
    EXPECT_EQ(cell[10], "case " + std::to_string(nearest->row * 8 + nearest->column)) << cell[0];
    ++checked;
  }
  EXPECT_GT(checked, 40u);
}

// A grid QuPath exported after a user moved a core, resized one, set one
// missing, renamed one and removed one's outline (an odd size stays where it
// is drawn): each place is cut as the
// file draws it, and the table holds the edited squares.
TEST(GivenGrid, AGridEditedInQuPathIsCutAsDrawn) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "s.png", block_plan());
  ASSERT_EQ(run_map_tool(dir.path(), {"--", "input/s.png"}).status, 0);
  std::istringstream written(read_file(dir / "map" / "s.qptma"));
  std::string edited = "/images/s.png\ns.png\n\n";
  std::map<std::string, std::vector<std::string>> expected;  // name: left, top, side, status
  for (std::string line; std::getline(written, line);) {
    std::vector<std::string> f;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) f.push_back(field);
    if (f.size() >= 6 && f[0] == "A-2") f[1] = std::to_string(std::stoi(f[1]) + 30);
    if (f.size() >= 6 && f[0] == "A-3") f[3] = f[4] = "301";
    if (f.size() >= 6 && f[0] == "A-4") f[5] = "false";
    if (f.size() >= 6 && f[0] == "A-5") f[0] = "Tumour_5";
    if (f.size() >= 6 && f[0] == "B-1") f = {"B-1", "", "", "", ""};
    if (f.size() >= 6 && f[0] != "Core name")
      expected[f[0]] = {f[1], f[2], f[3], f[5] == "true" ? "detected" : "estimated"};
    std::string joined;
    for (size_t k = 0; k < f.size(); ++k) joined += (k ? "\t" : "") + f[k];
    edited += joined + "\n";
  }
  write_file(dir / "edited.qptma", edited);
  const MapRun run = run_map_tool(dir.path(), {"-o", "m2", "--cut", "--cells", "c2", "--grid",
                                               "edited.qptma", "--", "input/s.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("1 place of the grid has no bounds"), std::string::npos) << run.err;
  std::map<std::string, std::vector<std::string>> got;
  for (const std::vector<std::string>& cell : table_rows(dir / "m2" / "s_cells.tsv"))
    got[cell[0]] = {cell[6], cell[7], cell[8], cell[3]};
  EXPECT_EQ(got, expected);
  // The cut is the table's squares, the resized core's as large as drawn.
  const ReadPng resized = read_png(dir / "c2" / "s_A-3.png");
  EXPECT_EQ(resized.width, 301u);
  EXPECT_TRUE(fs::exists(dir / "c2" / "s_Tumour_5.png"));
  EXPECT_FALSE(fs::exists(dir / "c2" / "s_B-1.png"));
  EXPECT_NE(read_file(dir / "m2" / "s_map.svg").find("from the grid in"), std::string::npos);

  // The grid tmacut-map wrote for s, given to another slide (t, a copy of
  // the same pixels): cut, but the slide is to check, and why is said; on s
  // itself, nothing is said.
  fs::copy_file(dir / "input" / "s.png", dir / "input" / "t.png");
  const MapRun other =
      run_map_tool(dir.path(), {"-o", "m3", "--grid", "map/s.qptma", "--", "input/t.png"});
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.err.find("the grid was written for slide \"s\", not this one"), std::string::npos)
      << other.err;
  EXPECT_NE(read_file(dir / "m3" / "t_record.json").find("grid_not_this_slide"), std::string::npos);
  EXPECT_NE(
      read_file(dir / "m3" / "index.html")
          .find("1 slide: 0 cut with every cell, 1 to check, 0 with cells missing, 0 not cut"),
      std::string::npos);
  const MapRun own =
      run_map_tool(dir.path(), {"-o", "m4", "--grid", "map/s.qptma", "--", "input/s.png"});
  EXPECT_EQ(own.err.find("written for slide"), std::string::npos) << own.err;
  EXPECT_EQ(read_file(dir / "m4" / "s_record.json").find("grid_not_this_slide"), std::string::npos);
}

TEST(GivenGrid, AFileThatIsNoGridIsRefusedWithItsLine) {
  TempDir dir;
  make_work_folders(dir.path());
  write_slide(dir.path(), "s.png", small_slide(3));
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"TMA grid width: 2\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\tPresent\n"
       "A-1\t1\t2\t3\t4\ttrue\n../x\t1\t2\t3\t4\ttrue\n",
       "line 5: the core name is not letters"},
      {"TMA grid width: 2\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\tPresent\n"
       "A-1\t1\t2\t3\t4\tmaybe\n",
       "line 4: Present is neither true nor false"},
      {"TMA grid width: 3\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\tPresent\n"
       "A-1\t1\t2\t3\t4\ttrue\n",
       "the grid has 3 places, the file 1"},
      {"hello\n", "no \"TMA grid width:\" and height"},
  };
  for (const auto& c : cases) {
    write_file(dir / "bad.qptma", c.text);
    const MapRun run = run_map_tool(dir.path(), {"--grid", "bad.qptma", "--", "input/s.png"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }  // A place as large as a hundred million pixels is not this slide's: the
  // slide is not cut (measuring it would walk that whole square).
  write_file(dir / "huge.qptma",
             "TMA grid width: 1\nTMA grid height: 1\nCore name\tX\tY\tWidth\tHeight\tPresent\n"
             "A-1\t0\t0\t100000000\t100000000\ttrue\n");
  const MapRun huge = run_map_tool(dir.path(), {"--grid", "huge.qptma", "--", "input/s.png"});
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.err.find("lies past the slide's edges or is larger than the slide"),
            std::string::npos)
      << huge.err;
}

}  // namespace
}  // namespace tmacut::testing
