#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/expected.hpp"
#include "common/failure.hpp"
#include "records/map_warning.hpp"

namespace tmacut {

// What a run records of each slide besides its maps and table, in
// <stem>_record.json: read back by --index-only and by the workflow (its
// summary, and whether a slide's cells were lost).
//   {"failure": "", "kind": null, "reason": "", "caption": ["..."],
//    "rows": 8, "columns": 12, "cells": {"detected": 90, "estimated": 6}}
// One block of a grid walked as the array's lattice: where its names start,
// its size, the turn of its rows and the cores found on its places.
struct BlockRecord {
  uint32_t first_row = 0, first_column = 0, rows = 0, columns = 0;
  double turn_degrees = 0;
  size_t cores = 0;
  friend bool operator==(const BlockRecord&, const BlockRecord&) = default;
};

struct SlideRecord {
  std::string slide;                  // the slide's stem: a record is read for its own slide only
  std::string failure;                // the report; empty when the slide was cut
  std::optional<FailureKind> kind;    // the failure's kind, when it failed
  std::string reason;                 // the failure in plain words
  std::vector<std::string> caption;   // the map's caption, line by line, but its warnings
  std::vector<std::string> warnings;  // what the run warns of, in words; written only when any
  // The same warnings as their codes and figures, for programs; none in
  // records written before warnings had codes.
  std::vector<MapWarning> warning_codes;
  uint32_t rows = 0, columns = 0;
  size_t detected = 0, estimated = 0;
  std::vector<BlockRecord> blocks;  // none where the grid is not a lattice's
  // "cut", "check" (with the reasons' codes) or "not cut"; empty in records
  // written before slides had verdicts.
  std::string verdict;
  std::vector<std::string> reasons;
  // Why detection found no grid ("blank", ...), for a slide it could not
  // process; written only then.
  std::string no_grid;
  // The detection that found the cores, "exact" or "robust"; empty in
  // records written before they said it.
  std::string detection;
  // How the cores found were judged: how many pass, and how many each QC
  // flag raises (in the flags' order); written only where they were.
  struct QcCounts {
    size_t pass = 0;
    std::vector<std::pair<std::string, size_t>> flags;
    friend bool operator==(const QcCounts&, const QcCounts&) = default;
  };
  std::optional<QcCounts> qc;
  // How the cores were measured, for anyone to measure them again: the
  // stains and their vectors (rows: first stain, second, their cross
  // product), the DAB levels, and the tissue: pixels of the working image
  // (the slide reduced by `divisor`) within `core_radius` of a found core's
  // centre (0: half its cell's side) whose stain against `background` is
  // above `tissue_threshold` thousandths.
  struct MeasuredWith {
    std::string stains;        // "h-dab" or "h-e"
    std::string vectors_from;  // "standard", "given", or "slide" (estimated from its cores)
    std::array<std::array<float, 3>, 3> vectors{};
    std::array<float, 3> dab_levels{};
    std::array<uint8_t, 3> background{};
    int32_t tissue_threshold = 0;
    double core_radius = 0;
    uint32_t divisor = 1;
    // A multiplexed scan's channels, each measured: their names, in the
    // order of the tables' channel_<k> columns.
    std::vector<std::string> channels;
    friend bool operator==(const MeasuredWith&, const MeasuredWith&) = default;
  };
  std::optional<MeasuredWith> measured_with;
  // Every field compared, so that a field added is never left unchecked.
  friend bool operator==(const SlideRecord&, const SlideRecord&) = default;
};

// The record as JSON (bytes that are not UTF-8 replaced by U+FFFD).
std::string slide_record_json(const SlideRecord& record);

// The record in `text`, or why it is not one tmacut-map writes (larger than
// a record is, nested deeper, a field missing or out of range, another
// slide's when `slide` is given and the record names its slide).
Expected<SlideRecord> read_slide_record(const std::string& text, const std::string& slide = "");

}  // namespace tmacut
