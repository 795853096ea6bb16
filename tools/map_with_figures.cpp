// map_with_figures: tmacut-map on PNG slides with some of the robust
// detection's figures set otherwise, for sweeping them over the labelled
// slides with the scoring scripts:
//   map_with_figures [--figure NAME=VALUE ...] [tmacut-map's options] [--] SLIDE ...
//   map_with_figures --figures    (every figure's name and default)
//   testsuite/score_detection.py build/map_with_figures LABELLED WORK --
//       --detection robust --figure least_disc_share=0.25   (one line)
#include <cstdio>
#include <string>
#include <vector>

#include "batch/map_arguments.hpp"
#include "batch/run_map.hpp"
#include "common/failure.hpp"
#include "grid/lattice/robust_figures.hpp"

int main(int argc, char** argv) {
  using namespace tmacut;
  RobustParameters figures;
  std::vector<std::string> rest;
  bool past_options = false;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if (past_options) {
      rest.push_back(argument);
    } else if (argument == "--figures") {
      std::fputs(robust_figures_text(figures).c_str(), stdout);
      return 0;
    } else if (argument == "--figure" && k + 1 < argc) {
      if (const Expected<void> set = set_robust_figure(figures, argv[++k]); !set) {
        std::fprintf(stderr, "map_with_figures: %s\n", set.error().c_str());
        return 2;
      }
    } else {
      past_options = argument == "--";
      rest.push_back(argument);
    }
  }
  const MapArguments parsed = parse_map_arguments(rest, [](const std::string&) { return false; });
  if (parsed.action != MapArguments::Action::run || parsed.scan_option) {
    std::fprintf(stderr, "map_with_figures: %s\n",
                 parsed.message.empty() ? "it maps PNG slides with tmacut-map's other options"
                                        : parsed.message.c_str());
    return 2;
  }
  MapOptions options = parsed.options;
  options.robust = figures;
  ProgressLine status;
  try {
    return run_map(options, status);
  } catch (const FailureStop& stop) {
    status.clear();
    std::fprintf(stderr, "map_with_figures: %s\n", stop.message.c_str());
  }
  return 1;
}
