#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "measures/core_assessment.hpp"

namespace tmacut {

// A core's assessment as tables and QuPath show it: after the qc column
// ("pass" or its flags), one column per figure, each with its TSV name, its
// name in QuPath's measurement table, its decimals, and its value (none where
// the slide's kind has no such figure: stains for bright field, channels for
// fluorescence).
struct MeasureColumn {
  std::string_view column;
  std::string_view measurement;
  int decimals;
  std::optional<double> (*value)(const CoreAssessment&);
  void (*set)(CoreAssessment&, double);
};
std::span<const MeasureColumn> measure_columns();

// The figure as a table writes it: `decimals` places, empty for none.
std::string measure_text(const MeasureColumn& column, const CoreAssessment& assessment);

}  // namespace tmacut
