/*
 * Draws a grid of small cell pictures by sampling the reduced colour slide, then hands the
 * finished pixels to the map's PNG encoder. Size and memory limits are tested before the buffer is
 * allocated. Failure yields an empty result rather than an exception when memory runs out.
 */
#include "pictures/contact_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "common/available_memory.hpp"
#include "export/cell_file_name.hpp"
#include "pictures/map_picture.hpp"

namespace tmacut {

std::vector<uint8_t> contact_sheet_png(const WorkingImage& working,
                                       const std::vector<CellRecord>& cells, uint32_t rows,
                                       uint32_t columns) {
  // With both counts at most 1000, the byte count stays within 12,288,000,000, so a 64-bit size_t
  // cannot overflow.
  if (rows == 0 || columns == 0 || working.rgb.empty() || rows > 1000 || columns > 1000) return {};
  const size_t width = static_cast<size_t>(columns) * kSheetTile;
  const size_t height = static_cast<size_t>(rows) * kSheetTile;
  // The sheet and its PNG together, within the bound and half the memory
  // at hand: a sheet larger serves no page and would take a run's memory.
  const size_t bytes = 3 * width * height;
  if (bytes > kMostSheetBytes || 2 * bytes > available_memory_bytes() / 2) return {};
  try {
    std::vector<uint8_t> sheet(3 * width * height, 255);
    const double divisor = working.divisor;
    for (const CellRecord& cell : cells) {
      // A cell outside the grid would write into another tile or past the buffer.
      if (cell.row >= rows || cell.column >= columns) continue;
      // Working pixels per tile pixel: a side of 640 at divisor 5 spans 128, so step is 2 and the
      // first sample lies 1 pixel in.
      const double step = cell.square.side / divisor / kSheetTile;
      for (uint32_t ty = 0; ty < kSheetTile; ++ty) {
        const auto y = static_cast<int64_t>(
            std::floor(static_cast<double>(cell.square.top) / divisor + (ty + 0.5) * step));
        uint8_t* out =
            sheet.data() + 3 * ((static_cast<size_t>(cell.row) * kSheetTile + ty) * width +
                                static_cast<size_t>(cell.column) * kSheetTile);
        for (uint32_t tx = 0; tx < kSheetTile; ++tx, out += 3) {
          const auto x = static_cast<int64_t>(
              std::floor(static_cast<double>(cell.square.left) / divisor + (tx + 0.5) * step));
          // Samples beyond the slide's edge keep the white fill.
          if (x < 0 || y < 0 || x >= working.width || y >= working.height) continue;
          const uint8_t* in = working.rgb.data() +
                              3 * (static_cast<size_t>(y) * working.width + static_cast<size_t>(x));
          std::copy(in, in + 3, out);
        }
      }
    }
    return map_picture_png(sheet.data(), static_cast<uint32_t>(width),
                           static_cast<uint32_t>(height));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace tmacut
