#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/expected.hpp"
#include "map/slide_map.hpp"
#include "pages/batch_report.hpp"
#include "records/slide_record.hpp"

namespace tmacut {

// What a run leaves of each slide for a later --index-only, and reading it
// back.

// What --index-only and the workflow need of the map besides the table.
SlideRecord slide_record(const SlideMap& map);

// The page's entry of the slide, as its record tells it: the failure, its
// kind and plain words, the grid's size, the caption and the verdict's
// codes. A run fills its page from the record it writes, and --index-only
// from the record read back, so the two pages agree.
void take_record(const SlideRecord& record, ReportedSlide& entry);

// The maps a run for this slide left in `folder`, into `entry`: its record
// (take_record) and its cells. A table that is not one tmacut-map writes is
// refused, never shown.
void read_written_map(const std::filesystem::path& folder, ReportedSlide& entry);

// The cells' file names that the slide's earlier cell table in `folder`
// lists ("<stem>_<cell>.png"); none without a table tmacut-map wrote.
std::vector<std::string> earlier_cell_files(const std::filesystem::path& folder,
                                            const std::string& stem);

}  // namespace tmacut
