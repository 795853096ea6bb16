#include "batch/map_arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmacut {
namespace {

// Passed to the parser as its scan test. The rules that depend on the kind of slide turn on this
// answer: "x.svs" counts as a scan, "s.png" does not. The match is case-sensitive, so a row using
// "x.SVS" would be taken for a PNG slide.
bool svs_is_scan(const std::string& path) {
  return path.ends_with(".svs");
}

struct ArgumentsCase {
  // Becomes the test's name in the suite, so it must be unique among the rows and made of letters,
  // digits and underscores; GoogleTest rejects spaces or hyphens.
  const char* what;
  // The words after the program's name: the first element is already an option or a slide.
  std::vector<std::string> arguments;
  MapArguments::Action action;
  const char* message;  // the start of the refusal
};

class MapArgumentsTable : public ::testing::TestWithParam<ArgumentsCase> {};

// Both expectations are non-fatal, so a row that fails on its action still shows the message the
// parser gave.
TEST_P(MapArgumentsTable, ReadOneStrictWay) {
  const ArgumentsCase& c = GetParam();
  const MapArguments parsed = parse_map_arguments(c.arguments, svs_is_scan);
  EXPECT_EQ(parsed.action, c.action);
  // rfind with position 0 can match only at the start, which makes this a prefix test. An empty
  // expected message matches anything, so rows with "" check the action alone.
  EXPECT_EQ(parsed.message.rfind(c.message, 0), 0u) << parsed.message;
}

using A = MapArguments::Action;
// Most rows isolate one rule, often beside a near miss. "2.5e1" is accepted as a scale, while " 2"
// and "0x10", which strtod would read, are refused. After "--", even "--b.png" is a slide. Stain
// vectors 1,1,1 and 2,2,2 differ in length but not in direction, so they count as the same vector
// and are refused. Several rows name no slide and still expect run: the parser does not refuse an
// empty slide list by itself, except with ome-tiff cells.
INSTANTIATE_TEST_SUITE_P(
    Lines, MapArgumentsTable,
    ::testing::Values(
        ArgumentsCase{"slides", {"--cut", "--", "a.png", "--b.png"}, A::run, ""},
        ArgumentsCase{"help", {"--cut", "--help"}, A::help, ""},
        ArgumentsCase{"scale", {"--scale", "2.5e1", "a.png"}, A::run, ""},
        ArgumentsCase{"scale_with_a_space", {"--scale", " 2"}, A::refuse, "--scale needs a number"},
        ArgumentsCase{"scale_in_hexadecimal", {"--scale", "0x10"}, A::refuse, "--scale needs"},
        ArgumentsCase{"scale_too_small", {"--scale", "0.0001"}, A::refuse, "--scale needs"},
        ArgumentsCase{"scale_with_a_scan",
                      {"--scale", "2", "--", "x.svs"},
                      A::refuse,
                      "--scale is for PNG slides"},
        ArgumentsCase{"value_missing", {"-o"}, A::refuse, "-o needs a value"},
        ArgumentsCase{"unknown_detection",
                      {"--detection", "fast"},
                      A::refuse,
                      "--detection takes exact or robust"},
        ArgumentsCase{"misspelt_option",
                      {"--detecton", "robust"},
                      A::refuse,
                      "unknown option \"--detecton\": did you mean --detection?"},
        ArgumentsCase{
            "gnu_style_values", {"--cells=output", "--detection=exact", "a.png"}, A::run, ""},
        ArgumentsCase{"gnu_style_value_empty",
                      {"--detection=", "a.png"},
                      A::refuse,
                      "--detection takes exact or robust, not \"\""},
        ArgumentsCase{"a_flag_given_a_value", {"--cut=yes"}, A::refuse, "--cut takes no value"},
        ArgumentsCase{"a_detection_named_as_an_option",
                      {"--robust"},
                      A::refuse,
                      "unknown option \"--robust\": did you mean --detection robust?"},
        ArgumentsCase{"detect_for_detection",
                      {"--detect"},
                      A::refuse,
                      "unknown option \"--detect\": did you mean --detection robust?"},
        ArgumentsCase{"level_too_deep",
                      {"--level", "5000"},
                      A::refuse,
                      "--level needs a whole number from 0 to 1000"},
        ArgumentsCase{
            "cut_level_without_cut", {"--cut-level", "0"}, A::refuse, "--cut-level needs --cut"},
        ArgumentsCase{"grid_and_reference",
                      {"--grid", "a.qptma", "--reference", "b.qptma"},
                      A::refuse,
                      "--grid and --reference cannot go together"},
        ArgumentsCase{"ome_tiff_cells",
                      {"--cut", "--cell-format", "ome-tiff", "--channel", "DAPI", "--", "x.svs"},
                      A::run,
                      ""},
        ArgumentsCase{"unknown_cell_format",
                      {"--cut", "--cell-format", "tiff", "x.svs"},
                      A::refuse,
                      "--cell-format takes png or ome-tiff, not \"tiff\""},
        ArgumentsCase{"cell_format_without_cut",
                      {"--cell-format", "ome-tiff", "x.svs"},
                      A::refuse,
                      "--cell-format needs --cut"},
        ArgumentsCase{"ome_tiff_cells_of_a_png",
                      {"--cut", "--cell-format", "ome-tiff", "x.svs", "s.png"},
                      A::refuse,
                      "--cell-format ome-tiff cuts whole-slide scans; \"s.png\" is a PNG slide"},
        ArgumentsCase{"ome_tiff_cells_of_no_slide",
                      {"--cut", "--cell-format", "ome-tiff"},
                      A::refuse,
                      "--cell-format ome-tiff cuts whole-slide scans: name them"},
        ArgumentsCase{"empty_channel", {"--channel", ""}, A::refuse, "--channel takes"},
        ArgumentsCase{"own_stain_vectors", {"--stains", "h-e:0.6,0.7,0.3,0.1,1,0.1"}, A::run, ""},
        ArgumentsCase{"unknown_stains", {"--stains", "pas"}, A::refuse, "--stains takes h-dab"},
        ArgumentsCase{"one_stain_vector",
                      {"--stains", "h-dab:0.65,0.70,0.29"},
                      A::refuse,
                      "--stains takes h-dab"},
        ArgumentsCase{"the_same_vector_twice",
                      {"--stains", "h-dab:1,1,1,2,2,2"},
                      A::refuse,
                      "--stains takes h-dab"},
        ArgumentsCase{"dab_levels_falling",
                      {"--dab-levels", "0.4,0.2,0.6"},
                      A::refuse,
                      "--dab-levels takes three rising"},
        ArgumentsCase{"dab_levels_too_few", {"--dab-levels", "0.2,0.4"}, A::refuse, "--dab-levels"},
        ArgumentsCase{"no_measures_with_stains",
                      {"--no-measures", "--stains", "h-e"},
                      A::refuse,
                      "--no-measures leaves out the measures --stains and --dab-levels set"}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& row) { return std::string(row.param.what); });

TEST(MapArguments, EveryValueLandsInItsOption) {
  // The options have to be compatible for this to run: --cut-level and --cell-format need --cut,
  // ome-tiff cells need a scan, and --reference excludes --grid. --cut takes no value, so the word
  // after "cut" must not be swallowed by it.
  const MapArguments parsed = parse_map_arguments(
      {"-o",          "maps",       "--cells",       "cut",         "--cut",
       "--detection", "robust",     "--background",  "invert",      "--reference",
       "he.qptma",    "--max-side", "4000",          "--cut-level", "0",
       "--channel",   "3",          "--cell-format", "ome-tiff",    "s.svs"},
      svs_is_scan);
  // Fatal, unlike the checks below: after a refusal the remaining fields would say nothing useful.
  ASSERT_EQ(parsed.action, A::run);
  EXPECT_EQ(parsed.options.output, "maps");
  EXPECT_EQ(parsed.options.cells, "cut");
  EXPECT_TRUE(parsed.options.cut);
  EXPECT_EQ(parsed.options.detection, DetectionMode::robust);
  EXPECT_EQ(parsed.options.background, BackgroundMode::invert);
  EXPECT_EQ(parsed.options.reference, "he.qptma");
  EXPECT_EQ(parsed.scan.max_side, 4000u);
  EXPECT_EQ(parsed.scan.cut_level, 0u);
  // The channel stays text even when it looks like a number, since a name such as DAPI is accepted
  // too.
  EXPECT_EQ(parsed.scan.channel, "3");
  EXPECT_EQ(parsed.scan.cell_format, CellFormat::ome_tiff);
  EXPECT_TRUE(parsed.scan_option);
  // Comparing the whole list also shows that no option's value, such as "maps" or "robust", was
  // taken for a slide.
  EXPECT_EQ(parsed.options.slides, std::vector<std::string>{"s.svs"});
}

// The measures are taken unless left out, by the stains and levels given.
TEST(MapArguments, TheMeasuresGoByTheirOptions) {
  const MapArguments standard = parse_map_arguments({"s.png"}, svs_is_scan);
  // Fatal because the next lines dereference the assessment, which is empty when measures are left
  // out.
  ASSERT_TRUE(standard.options.assessment);
  EXPECT_EQ(standard.options.assessment->pair, StainPair::haematoxylin_dab);
  // Without --stains the pair is set but no vectors are, which keeps the default distinct from
  // vectors given by hand.
  EXPECT_FALSE(standard.options.assessment->vectors);
  EXPECT_FALSE(parse_map_arguments({"--no-measures"}, svs_is_scan).options.assessment);
  // Mixes both ways of giving a value, "=" and a separate word. The six numbers are two stain
  // vectors, 0,1,0 then 1,0,0, already of unit length; the three levels rise, as they must.
  const MapArguments own =
      parse_map_arguments({"--stains=h-e:0,1,0,1,0,0", "--dab-levels", "0.1,0.3,1.5"}, svs_is_scan);
  ASSERT_EQ(own.action, A::run) << own.message;
  const AssessmentSettings& settings = *own.options.assessment;
  EXPECT_EQ(settings.pair, StainPair::haematoxylin_eosin);
  ASSERT_TRUE(settings.vectors);
  // Row 0 is the first vector given and row 1 the second. The third row is derived: (0,1,0) ×
  // (1,0,0) = (0,0,-1), so swapping the two inputs would flip its sign.
  EXPECT_FLOAT_EQ(settings.vectors->rows[0][1], 1.0f);
  EXPECT_FLOAT_EQ(settings.vectors->rows[1][0], 1.0f);
  EXPECT_FLOAT_EQ(settings.vectors->rows[2][2], -1.0f);  // their cross product
  EXPECT_FLOAT_EQ(settings.weak_dab, 0.1f);
  EXPECT_FLOAT_EQ(settings.moderate_dab, 0.3f);
  EXPECT_FLOAT_EQ(settings.strong_dab, 1.5f);
  EXPECT_FALSE(settings.vectors_from_slide);
  // The word "slide" in place of numbers still selects the pair before the colon, but sets the
  // from-slide flag, which stays false when numbers are given.
  const MapArguments from_slide = parse_map_arguments({"--stains", "h-e:slide"}, svs_is_scan);
  ASSERT_EQ(from_slide.action, A::run) << from_slide.message;
  EXPECT_TRUE(from_slide.options.assessment->vectors_from_slide);
  EXPECT_EQ(from_slide.options.assessment->pair, StainPair::haematoxylin_eosin);
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// Real slides by default: the robust detection, unless exact is asked for;
// --name=value reads as --name value.
TEST(MapArguments, TheRobustDetectionIsTheDefaultAndValuesMayFollowAnEqualsSign) {
  const MapArguments plain = parse_map_arguments({"a.png"}, svs_is_scan);
  EXPECT_EQ(plain.options.detection, DetectionMode::robust);
  // No slide is named here; just the two values are compared, and "out" must arrive without its
  // equals sign.
  const MapArguments exact = parse_map_arguments({"--detection=exact", "--cells=out"}, svs_is_scan);
  EXPECT_EQ(exact.options.detection, DetectionMode::exact);
  EXPECT_EQ(exact.options.cells, "out");
}

}  // namespace
}  // namespace tmacut
