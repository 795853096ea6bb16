#pragma once
#include <optional>
#include <tmacut/map_request.hpp>

#include "common/expected.hpp"
#include "map/slide_map.hpp"
#include "measures/core_assessment.hpp"
#include "preparation/background.hpp"

namespace tmacut {

// A request the rules took, as the map's options take it.
struct CheckedRequest {
  DetectionMode detection = DetectionMode::robust;
  std::optional<BackgroundMode> background;
  double scale = 1;
  std::optional<AssessmentSettings> assessment;  // none without measures
};

// The request checked and read, or its first refusal, in the order of its
// fields: the one set of rules both front ends check by.
Expected<CheckedRequest, RequestRefusal> checked_request(const MapRequest& request);

// A refusal in a front end's words: its values named as options
// ("--grid and --reference cannot go together: ...", "--dab-levels takes
// ...") or as keywords ("dab_levels takes ...").
std::string refusal_text(const RequestRefusal& refusal, bool as_options);

}  // namespace tmacut
