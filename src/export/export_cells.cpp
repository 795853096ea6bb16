#include "export/export_cells.hpp"

#include "common/available_memory.hpp"
#include "common/failure.hpp"
#include "export/cell_image_path.hpp"
#include "export/compose_cell_image.hpp"
#include "export/save_cell_image.hpp"

namespace tmacut {

void export_cells(const DecodedImage& decoded, const CellTable& cells, const std::string& stem,
                  const Frame& frame, uint32_t core_size_limit) {
  const uint32_t side = cell_side(core_size_limit, frame.divisor);
  const uint64_t cell_bytes = 3 * static_cast<uint64_t>(side) * side;
  if (cell_bytes > available_memory_bytes()) {
    failure_stop("a cell image of " + std::to_string(side) + " x " + std::to_string(side) +
                 " pixels does not fit in memory");
  }
  for (size_t r = 0; r < cells.size(); ++r) {
    for (size_t c = 0; c < cells[r].size(); ++c) {
      if (!cells[r][c]) continue;
      const CellImage image =
          compose_cell_image(decoded, cell_square(*cells[r][c], frame.divisor, side));
      save_cell_image(cell_image_path(stem, static_cast<uint32_t>(r), static_cast<uint32_t>(c)),
                      image);
    }
  }
}

}  // namespace tmacut
