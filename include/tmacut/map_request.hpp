#pragma once
#include <optional>
#include <string>
#include <vector>

// What a front end (tmacut-map's command line, the Python module) asks of a
// slide's map, and why it may be refused: the vocabulary both share. Both
// check a request by one set of rules before any slide is read
// (checked_request, behind this header, in the order of the fields below).

namespace tmacut {

// The values as they were given, by the names both front ends take them by.
struct MapRequest {
  std::string detection = "robust";  // "exact" or "robust"
  std::optional<std::string>
      background;                     // "auto", "as-is", "invert", "balance"; none: by the slide
  double scale = 1;                   // the grid files' units per pixel of the slide
  bool grid = false;                  // a grid file is cut as it is
  bool reference = false;             // a reference names the cores
  bool measures = true;               // each core's QC flags and stain measures
  std::optional<std::string> stains;  // "h-dab", "h-e", either with ":" and vectors or "slide"
  std::optional<std::string> dab_levels;  // "0.2,0.4,0.6"
};

// Why a request is refused: the values it names, by their names above
// ("grid", "reference"), and the words that follow them ("cannot go
// together: a given grid is cut as it is"). Each front end writes the names
// as it takes them ("--grid", "grid").
struct RequestRefusal {
  std::vector<std::string> values;
  std::string words;
};

}  // namespace tmacut
