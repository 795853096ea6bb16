#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A multiplexed scan's channels, after those columns: each channel's mean
// and 95th percentile over the core's tissue, in the scan's own units, as
// "channel_<k>_mean" and "channel_<k>_p95" (k from 0, in the scan's order;
// the record names them).
std::string channel_column(size_t channel, bool p95);

// The figure as a table writes it: four decimals; empty where there is none
// (NaN).
std::string channel_value_text(double value);

// What QuPath's measurement table calls each channel's figures: its name
// ("CD45: Mean", "CD45: 95th percentile"), or "Channel <k>" for a channel
// without one or whose name an earlier channel has (a table holds each
// measurement once).
std::vector<std::string> channel_measurement_stems(const std::vector<std::string>& channels);

}  // namespace tmacut
