#include "records/cell_records.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "detection/find_cores_by_stain.hpp"
#include "detection/tissue_share.hpp"

namespace tmacut {

const char* estimated_kind(const CellRecord& cell) {
  return cell.tissue >= kFaintCoreTissue ? "faint core" : "empty";
}

std::string cell_status_text(const CellRecord& cell) {
  return cell.estimated ? estimated_kind(cell) : "detected";
}

std::vector<CellRecord> cell_records(const SlideLayout& layout,
                                     const std::function<double(const Place&)>& tissue_of) {
  std::vector<CellRecord> records;
  records.reserve(layout.places.size());
  for (const Place& place : layout.places) {
    CellRecord record;
    static_cast<Place&>(record) = place;
    record.tissue = tissue_of(place);
    records.push_back(std::move(record));
  }
  return records;
}

std::function<double(const Place&)> found_tissue(const CoreDetection& found,
                                                 const WorkingImage& working,
                                                 const StainImage* stain) {
  // Cells found by stain are measured by stain, inside the core's circle, so
  // the tissue of neighbouring cores does not count.
  if (found.by_stain && stain == nullptr)
    failure_stop(FailureKind::internal, "cells found by stain are measured without the stain");
  const double divisor = found.frame.divisor;
  if (found.by_stain) {
    const CoreDetection::ByStain& by_stain = *found.by_stain;
    return [stain, &by_stain, divisor](const Place& place) {
      return stained_share(*stain, by_stain.threshold, static_cast<float>(place.centre.x / divisor),
                           static_cast<float>(place.centre.y / divisor), by_stain.core_radius);
    };
  }
  return [&working, threshold = found.threshold](const Place& place) {
    return tissue_share(working, threshold, place.square.left, place.square.top, place.square.side);
  };
}

std::function<double(const Place&)> place_tissue(const StainImage& stain, int32_t threshold,
                                                 uint32_t divisor) {
  const double scale = divisor;
  return [&stain, threshold, scale](const Place& place) {
    return stained_share(stain, threshold, static_cast<float>(place.centre.x / scale),
                         static_cast<float>(place.centre.y / scale),
                         static_cast<float>(place.size / 2 / scale));
  };
}

}  // namespace tmacut
