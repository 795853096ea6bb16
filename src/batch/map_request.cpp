/*
 * Checks the values shared by both front ends and converts them from names and text to modes and
 * settings. The checks run in a fixed order and stop at the first fault, returned as the value
 * names concerned plus the words. refusal_text then joins these into one message, spelling the
 * names as options or keywords.
 */
#include "batch/map_request.hpp"

#include <algorithm>
#include <cstdio>

#include "batch/map_arguments.hpp"
#include "batch/option_values.hpp"
#include "common/path_text.hpp"

namespace tmacut {

Expected<CheckedRequest, RequestRefusal> checked_request(const MapRequest& request) {
  const auto refuse = [](std::vector<std::string> values, std::string words) {
    return unexpected(RequestRefusal{std::move(values), std::move(words)});
  };
  CheckedRequest checked;
  const std::optional<DetectionMode> detection = detection_of_name(request.detection);
  if (!detection)
    return refuse({"detection"},
                  "takes exact or robust, not " + quoted_notation(request.detection));
  checked.detection = *detection;
  // An absent background stays empty in the result.
  if (request.background) {
    checked.background = background_of_name(*request.background);
    if (!checked.background)
      return refuse({"background"}, "takes auto, as-is, invert or balance, not " +
                                        quoted_notation(*request.background));
  }
  if (!scale_in_range(request.scale)) {
    // %g writes at most six significant digits, so even "-1.23457e-308" fits easily.
    char given[32];
    std::snprintf(given, sizeof given, "%g", request.scale);
    return refuse({"scale"}, std::string("needs a number from 0.001 to 1000000, not ") + given);
  }
  checked.scale = request.scale;
  if (request.grid && request.reference)
    return refuse({"grid", "reference"}, "cannot go together: a given grid is cut as it is");
  if (request.measures) {
    // Starts from the default settings; stains and DAB levels each replace only their own part.
    AssessmentSettings settings;
    if (request.stains)
      if (const Expected<void> applied = apply_stains(settings, *request.stains); !applied)
        return refuse({"stains"}, applied.error());
    if (request.dab_levels)
      if (const Expected<void> applied = apply_dab_levels(settings, *request.dab_levels); !applied)
        return refuse({"dab_levels"}, applied.error());
    checked.assessment = settings;
  }
  return checked;
}

std::string refusal_text(const RequestRefusal& refusal, bool as_options) {
  std::string text;
  for (const std::string& value : refusal.values) {
    std::string name = value;
    if (as_options) {
      // "dab_levels" becomes "--dab-levels", so one refusal serves both front ends.
      std::replace(name.begin(), name.end(), '_', '-');
      name.insert(0, "--");
    }
    text += (text.empty() ? "" : " and ") + name;
  }
  return text + " " + refusal.words;
}

}  // namespace tmacut
