#pragma once
#include <functional>
#include <string>
#include <vector>

#include "batch/run_map.hpp"
#include "common/expected.hpp"
#include "slides/scan_options.hpp"
#include "slides/slide_reader.hpp"

namespace tmacut {

// tmacut-map's command line, read: what to run, or why not.
struct MapArguments {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  MapOptions options;
  ScanOptions scan;
  // --level, --max-side, --cut-level, --channel or --cell-format was given
  bool scan_option = false;
  // With `refuse`: the one line that says why, and whether the usage follows
  // (a wrong value does; a misspelt option names its nearest instead).
  std::string message;
  bool show_usage = false;
};

// The scales tmacut-map and Python take: coordinates up to ten million
// pixels times the scale stay ordinary numbers in the tables.
inline constexpr double kLeastScale = 1e-3, kMostScale = 1e6;
bool scale_in_range(double scale);

// The stains --stains (and Python's stains) names: "h-dab", "h-e", or either
// with two stains' own densities after a colon; why not, after the option's
// name, where it names none.
Expected<void> apply_stains(AssessmentSettings& settings, const std::string& value);

// The DAB levels --dab-levels (and Python's dab_levels) gives: three rising
// densities above 0 and up to 5, joined by ","; why not, after the option's
// name, where they are not.
Expected<void> apply_dab_levels(AssessmentSettings& settings, const std::string& value);

// The help's lines for the options, each option's name and value, then its
// words, from the same table parsing reads them by.
std::string map_options_help();

// Reads the arguments after the program's name. `is_scan` tells a slide read
// as a whole-slide scan (--scale is refused with those).
MapArguments parse_map_arguments(const std::vector<std::string>& arguments,
                                 const std::function<bool(const std::string&)>& is_scan);

}  // namespace tmacut
