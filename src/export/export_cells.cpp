#include "export/export_cells.hpp"

#include "driver/available_memory.hpp"
#include "driver/failure_stop.hpp"
#include "export/cell_image_path.hpp"
#include "export/compose_cell_image.hpp"
#include "export/save_cell_image.hpp"

namespace tmacut {

void export_cells(const DecodedImage& decoded, const CellTable& table, const std::string& stem,
                  uint32_t width, uint32_t n, uint32_t core_size_limit) {
  const uint32_t side = core_size_limit * n;
  const uint64_t cell_bytes = 3 * static_cast<uint64_t>(side) * side;
  if (cell_bytes > available_memory_bytes()) {
    failure_stop("a cell image of " + std::to_string(side) + " x " + std::to_string(side) +
                 " pixels does not fit in memory");
  }
  for (size_t r = 0; r < table.size(); ++r) {
    for (size_t c = 0; c < table[r].size(); ++c) {
      if (!table[r][c]) continue;
      const CellImage image = compose_cell_image(decoded, *table[r][c], width, n, side);
      save_cell_image(cell_image_path(stem, static_cast<uint32_t>(r), static_cast<uint32_t>(c)), image);
    }
  }
}

}  // namespace tmacut
