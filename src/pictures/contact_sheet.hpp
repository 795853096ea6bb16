#pragma once
#include <cstdint>
#include <vector>

#include "preparation/working_image.hpp"
#include "records/cell_records.hpp"

namespace tmacut {

// The side of one cell's thumbnail on a contact sheet, in pixels.
inline constexpr uint32_t kSheetTile = 64;

// One picture of a slide's cells laid out as its array: rows x columns tiles
// of kSheetTile pixels, the cell at row r, column c in tile (r, c), each its
// square as the colour working image shows it (nearest pixel); white where a
// place holds no cell. PNG bytes, or empty where it cannot be made. The
// page lays its links over it, so a slide's cells cost one small image.
std::vector<uint8_t> contact_sheet_png(const WorkingImage& working,
                                       const std::vector<CellRecord>& cells, uint32_t rows,
                                       uint32_t columns);

}  // namespace tmacut
