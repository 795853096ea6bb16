#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "preparation/working_image.hpp"
#include "records/cell_records.hpp"

namespace tmacut {

// The side of one cell's thumbnail on a contact sheet, in pixels.
inline constexpr uint32_t kSheetTile = 64;

// The most bytes a sheet's pixels take (about 43,000 tiles; real arrays hold
// a few hundred to a couple of thousand cores); past it, or past a quarter
// of the memory at hand, no sheet is made and the map says so.
inline constexpr size_t kMostSheetBytes = size_t{512} << 20;

// One picture of a slide's cells laid out as its array: rows x columns tiles
// of kSheetTile pixels, the cell at row r, column c in tile (r, c), each its
// square as the colour working image shows it (nearest pixel); white where a
// place holds no cell. PNG bytes, or empty where it cannot be made. The
// page lays its links over it, so a slide's cells cost one small image.
std::vector<uint8_t> contact_sheet_png(const WorkingImage& working,
                                       const std::vector<CellRecord>& cells, uint32_t rows,
                                       uint32_t columns);

}  // namespace tmacut
