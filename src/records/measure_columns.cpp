/*
 * Holds one table of a core's measurements, each entry joining a column name, a longer name and a
 * number of decimals to a function that reads the value from a CoreAssessment and one that writes
 * it back. A reader gives nothing where the measurement does not apply to the stain, and
 * measure_text turns that into an empty field. Some writers also set the kind of stain, because
 * the readers depend on it. The functions at the end name and format the values of numbered
 * channels, which stand outside the table.
 */
#include "records/measure_columns.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>

namespace tmacut {

namespace {

// The pair alone does not decide: on a dark background it is ignored.
bool with_dab(const CoreAssessment& a) {
  return a.stain.bright_field && a.stain.pair == StainPair::haematoxylin_dab;
}
bool with_eosin(const CoreAssessment& a) {
  return a.stain.bright_field && a.stain.pair == StainPair::haematoxylin_eosin;
}
// `value` is read before `applies` is looked at, so it must be readable even where it does not
// apply.
std::optional<double> when(bool applies, double value) {
  return applies ? std::optional<double>(value) : std::nullopt;
}

// A channel's mean and 95th percentile, of a slide on a dark background.
template <size_t channel>
constexpr std::array<MeasureColumn, 2> channel_columns(std::string_view mean_column,
                                                       std::string_view p95_column,
                                                       std::string_view mean_name,
                                                       std::string_view p95_name) {
  return {{
      {mean_column, mean_name, 2,
       [](const CoreAssessment& a) {
         return when(!a.stain.bright_field, a.stain.channel_mean[channel]);
       },
       [](CoreAssessment& a, double v) {
         // A channel value implies a dark background; without this the reader above would give
         // nothing for an assessment still marked as bright field.
         a.stain.bright_field = false;
         a.stain.channel_mean[channel] = v;
       }},
      {p95_column, p95_name, 0,
       [](const CoreAssessment& a) {
         return when(!a.stain.bright_field, a.stain.channel_p95[channel]);
       },
       [](CoreAssessment& a, double v) {
         a.stain.bright_field = false;
         a.stain.channel_p95[channel] = v;
       }},
  }};
}

// A focus ratio of 0 or less counts as not measured and gives an empty field. The writer of
// `fragments` cuts off decimals and needs a value that fits uint32_t. The writers of the DAB
// shares and the H-score leave the pair alone, so their readers give a value only once the pair is
// set, as the writer of `od_dab` does.
constexpr std::array<MeasureColumn, 13> kCommonAndStains{{
    {"fragments", "QC fragments", 0,
     [](const CoreAssessment& a) -> std::optional<double> { return a.qc.fragments; },
     [](CoreAssessment& a, double v) { a.qc.fragments = static_cast<uint32_t>(v); }},
    {"largest_fragment", "QC largest fragment share", 4,
     [](const CoreAssessment& a) -> std::optional<double> { return a.qc.largest_fragment; },
     [](CoreAssessment& a, double v) { a.qc.largest_fragment = v; }},
    {"fold", "QC fold share", 4,
     [](const CoreAssessment& a) -> std::optional<double> { return a.qc.fold; },
     [](CoreAssessment& a, double v) { a.qc.fold = v; }},
    {"focus", "QC focus ratio", 3,
     [](const CoreAssessment& a) { return when(a.qc.focus_ratio > 0, a.qc.focus_ratio); },
     [](CoreAssessment& a, double v) { a.qc.focus_ratio = v; }},
    {"ink", "QC ink share", 4,
     [](const CoreAssessment& a) -> std::optional<double> { return a.qc.ink; },
     [](CoreAssessment& a, double v) { a.qc.ink = v; }},
    {"od_haematoxylin", "Haematoxylin OD mean", 4,
     [](const CoreAssessment& a) { return when(a.stain.bright_field, a.stain.first); },
     [](CoreAssessment& a, double v) { a.stain.first = v; }},
    {"od_dab", "DAB OD mean", 4,
     [](const CoreAssessment& a) { return when(with_dab(a), a.stain.second); },
     [](CoreAssessment& a, double v) {
       // `second` serves DAB and eosin alike, and the pair tells which it holds. Writing both
       // columns to one assessment would leave only the later one, so a column without a value
       // should not be written.
       a.stain.pair = StainPair::haematoxylin_dab;
       a.stain.second = v;
     }},
    {"od_eosin", "Eosin OD mean", 4,
     [](const CoreAssessment& a) { return when(with_eosin(a), a.stain.second); },
     [](CoreAssessment& a, double v) {
       a.stain.pair = StainPair::haematoxylin_eosin;
       a.stain.second = v;
     }},
    {"dab_positive", "DAB positive share", 4,
     [](const CoreAssessment& a) { return when(with_dab(a), a.stain.positive); },
     [](CoreAssessment& a, double v) { a.stain.positive = v; }},
    {"dab_weak", "DAB weak share", 4,
     [](const CoreAssessment& a) { return when(with_dab(a), a.stain.weak); },
     [](CoreAssessment& a, double v) { a.stain.weak = v; }},
    {"dab_moderate", "DAB moderate share", 4,
     [](const CoreAssessment& a) { return when(with_dab(a), a.stain.moderate); },
     [](CoreAssessment& a, double v) { a.stain.moderate = v; }},
    {"dab_strong", "DAB strong share", 4,
     [](const CoreAssessment& a) { return when(with_dab(a), a.stain.strong); },
     [](CoreAssessment& a, double v) { a.stain.strong = v; }},
    {"h_score", "H-score", 1,
     [](const CoreAssessment& a) { return when(with_dab(a), a.stain.h_score); },
     [](CoreAssessment& a, double v) { a.stain.h_score = v; }},
}};

// The size is 13 common and stain columns plus 3 channels of 2 each, 19 in all. A new column needs
// the sizes raised: too small a size fails at compile time, but too large a one leaves blank
// entries at the end.
constexpr std::array<MeasureColumn, 19> make_columns() {
  std::array<MeasureColumn, 19> columns{};
  size_t n = 0;
  for (const MeasureColumn& column : kCommonAndStains) columns[n++] = column;
  for (const auto& pair :
       {channel_columns<0>("red_mean", "red_p95", "Red mean", "Red 95th percentile"),
        channel_columns<1>("green_mean", "green_p95", "Green mean", "Green 95th percentile"),
        channel_columns<2>("blue_mean", "blue_p95", "Blue mean", "Blue 95th percentile")})
    for (const MeasureColumn& column : pair) columns[n++] = column;
  return columns;
}

constexpr std::array<MeasureColumn, 19> kColumns = make_columns();

}  // namespace

// The span stays valid for the whole run, as the table is a constant of the program.
std::span<const MeasureColumn> measure_columns() {
  return kColumns;
}

// The text is rounded to the column's decimals, so a value read back from it may differ slightly:
// 0.12344 with 4 decimals becomes "0.1234".
std::string measure_text(const MeasureColumn& column, const CoreAssessment& assessment) {
  const std::optional<double> value = column.value(assessment);
  if (!value) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", column.decimals, *value);
  return text;
}

std::string channel_column(size_t channel, bool p95) {
  return "channel_" + std::to_string(channel) + (p95 ? "_p95" : "_mean");
}

// Infinity and NaN become an empty field, not a word in a column of numbers.
std::string channel_value_text(double value) {
  if (!std::isfinite(value)) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

// Gives one distinct stem per channel, in the channels' order: "DAPI", "" and "DAPI" become
// "DAPI", "Channel 1" and "Channel 2".
std::vector<std::string> channel_measurement_stems(const std::vector<std::string>& channels) {
  std::vector<std::string> stems;
  std::set<std::string> taken;
  for (size_t k = 0; k < channels.size(); ++k) {
    const std::string& name = channels[k];
    // The substitute may itself be taken: after a channel really named "Channel 1", an unnamed
    // second one becomes "Channel 1 (1)". The loop ends because the stem grows each time.
    std::string stem =
        name.empty() || taken.count(name) > 0 ? "Channel " + std::to_string(k) : name;
    while (taken.count(stem) > 0) stem += " (" + std::to_string(k) + ")";
    taken.insert(stem);
    stems.push_back(std::move(stem));
  }
  return stems;
}

}  // namespace tmacut
