/*
 * Turns a mapped slide into the record kept beside its maps, and turns that record and the cell
 * table back into a page entry. slide_record flattens a SlideMap into texts, codes and counts;
 * take_record copies the page's share of them into a ReportedSlide. read_written_map goes the
 * other way from disk: record first, then table, then a check that the map file exists. It needs
 * entry.stem and entry.map_file set beforehand, and reports problems through entry.failure.
 */
#include "batch/written_maps.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/failure.hpp"
#include "common/path_text.hpp"
#include "common/regular_file.hpp"
#include "export/cell_file_name.hpp"
#include "map/slide_verdict.hpp"
#include "pages/map_warnings.hpp"
#include "pages/slide_map_svg.hpp"
#include "records/cell_tables.hpp"
#include "records/map_file_names.hpp"

namespace tmacut {

namespace fs = std::filesystem;

SlideRecord slide_record(const SlideMap& map) {
  SlideRecord record;
  record.slide = map.stem;
  record.failure = map.failure;
  if (!map.failure.empty()) record.kind = map.failure_kind;
  record.reason = plain_reason(map);
  record.caption = map_caption(map, CaptionWarnings::left_out);
  record.warnings = warning_texts(map.warnings);
  record.warning_codes = map.warnings;
  record.rows = map.rows();
  record.columns = map.columns();
  for (const CheckReason reason : check_reasons(map))
    record.reasons.emplace_back(check_reason_code(reason));
  // An unprocessed slide is "not cut" even when it has check reasons, so record.reasons must be
  // filled before this line.
  record.verdict = !map.processed() ? "not cut" : record.reasons.empty() ? "cut" : "check";
  record.no_grid = no_grid_reason_code(no_grid_reason(map));
  record.detection = map.detection;
  for (const CellRecord& cell : map.layout.cells)
    ++(cell.estimated ? record.estimated : record.detected);
  // The cores found, judged: those that pass and those each flag raises.
  const bool judged =
      std::any_of(map.layout.cells.begin(), map.layout.cells.end(),
                  [](const CellRecord& cell) { return cell.assessment.has_value(); });
  // Without a single assessed cell, record.qc stays unset, which keeps "not measured" apart from
  // counts of zero.
  if (judged) {
    SlideRecord::QcCounts counts;
    // Each flag gets an entry, even at zero. The counting below indexes by the flag's enum value,
    // so kQcFlags must list the flags in enum order, starting at 0.
    for (const QcFlag flag : kQcFlags) counts.flags.emplace_back(qc_flag_code(flag), 0);
    for (const CellRecord& cell : map.layout.cells) {
      if (cell.estimated || !cell.assessment) continue;
      // A cell adds one to each flag it carries, so the counts can exceed the number of cells:
      // cells with no flag, A, and A and B give pass 1, A 2, B 1.
      const std::vector<QcFlag>& flags = cell.assessment->qc.flags;
      counts.pass += flags.empty();
      for (const QcFlag flag : flags) ++counts.flags[static_cast<size_t>(flag)].second;
    }
    record.qc = std::move(counts);
  }
  if (map.measured_with) {
    const SlideMap::MeasuredWith& with = *map.measured_with;
    const AssessmentSettings& settings = with.settings;
    const bool dab = settings.pair == StainPair::haematoxylin_dab;
    // The vectors recorded are those set explicitly, or else the standard ones for the stain pair.
    record.measured_with = SlideRecord::MeasuredWith{
        dab ? "h-dab" : "h-e",
        with.vectors_from,
        (settings.vectors ? *settings.vectors : standard_vectors(settings.pair)).rows,
        {settings.weak_dab, settings.moderate_dab, settings.strong_dab},
        with.background,
        with.tissue_threshold,
        with.core_radius,
        map.image.divisor,
        map.image.scan_channels};
  }
  for (const GridBlock& block : map.layout.blocks)
    record.blocks.push_back({block.first_row, block.first_column, block.rows, block.columns,
                             block.turn_degrees(), block.cores});
  return record;
}

void take_record(const SlideRecord& record, ReportedSlide& entry) {
  entry.failure = record.failure;
  entry.failure_kind = record.kind;
  // A record without plain words shows its raw failure instead.
  entry.reason = record.reason.empty() ? entry.failure : record.reason;
  entry.rows = record.rows;
  entry.columns = record.columns;
  entry.figures = record.caption;
  entry.warnings = record.warnings;
  entry.checks = record.reasons;
  entry.no_grid = record.no_grid;
}

std::vector<std::string> earlier_cell_files(const std::filesystem::path& folder,
                                            const std::string& stem) {
  const Expected<TsvCells> table =
      read_cells_tsv(read_text(folder / map_file_names(stem).tsv).value_or(""));
  std::vector<std::string> files;
  if (!table) return files;
  // The extension comes from the table itself, so the names match what that earlier run recorded,
  // whatever format is in use now.
  for (const CellRecord& cell : table->cells)
    files.push_back(cell_file_name(stem, cell.name(), table->cell_extension));
  return files;
}

void read_written_map(const std::filesystem::path& folder, ReportedSlide& entry) {
  const fs::path record_path = folder / map_file_names(entry.stem).record;
  const Expected<std::string> text = read_text(record_path);
  // An empty record counts as no map at all, not as a malformed one.
  if (!text || text->empty()) {
    entry.failure = "no map of this slide in " + quoted_notation(folder.string());
    entry.map_file.clear();
    return;
  }
  const Expected<SlideRecord> record = read_slide_record(*text, entry.stem);
  if (!record) {
    entry.failure = quoted_notation(record_path.string()) +
                    " is not a slide record written by tmacut-map: " + record.error();
    entry.map_file.clear();
    return;
  }
  take_record(*record, entry);
  const fs::path table_path = folder / map_file_names(entry.stem).tsv;
  const Expected<std::string> table_text = read_text(table_path);
  const Expected<TsvCells> table = read_cells_tsv(table_text.value_or(""));
  // The read error is tested before the parse error, so an unreadable table is not reported as a
  // foreign one. Either failure replaces the one taken from the record, while the rest of the
  // record's entry stays.
  if (!table_text) {
    entry.failure =
        "its cell table " + quoted_notation(table_path.string()) + ": " + table_text.error();
  } else if (!table) {
    entry.failure = quoted_notation(table_path.string()) +
                    " is not a cell table written by tmacut-map: " + table.error();
  } else {
    entry.cells = table->cells;
    entry.cell_extension = table->cell_extension;
  }
  std::error_code ignored;
  // Clearing the name keeps the entry from pointing at a map that is not there; an error while
  // checking counts as absent.
  if (!fs::is_regular_file(folder / entry.map_file, ignored)) entry.map_file.clear();
}

}  // namespace tmacut
