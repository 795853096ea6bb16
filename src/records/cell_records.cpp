/*
 * Turns a layout's places into records with their measured tissue share. The status wording uses
 * that share only for estimated cells: 0.02 reads "faint core", 0.019 "empty".
 */
#include "records/cell_records.hpp"

#include <algorithm>

namespace tmacut {

const char* estimated_kind(const CellRecord& cell) {
  return cell.tissue >= kFaintCoreTissue ? "faint core" : "empty";
}

std::string cell_status_text(const CellRecord& cell) {
  return cell.estimated ? estimated_kind(cell) : "detected";
}

std::vector<CellRecord> cell_records(const SlideLayout& layout, const TissueMeasure& measure) {
  std::vector<CellRecord> records;
  records.reserve(layout.places.size());
  for (const Place& place : layout.places)
    records.push_back(CellRecord{place, measure(place), std::nullopt});
  return records;
}

}  // namespace tmacut
