#pragma once
#include <functional>
#include <string>
#include <vector>

#include "batch/run_map.hpp"
#include "export/scan_options.hpp"
#include "export/slide_reader.hpp"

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

// The help's lines for the options, each option's name and value, then its
// words, from the same table parsing reads them by.
std::string map_options_help();

// Reads the arguments after the program's name. `is_scan` tells a slide read
// as a whole-slide scan (--scale is refused with those).
MapArguments parse_map_arguments(const std::vector<std::string>& arguments,
                                 const std::function<bool(const std::string&)>& is_scan);

}  // namespace tmacut
