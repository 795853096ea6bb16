#include "grid/reference/reference_layout.hpp"

#include <optional>
#include <vector>

#include "grid/lattice/lattice_grid.hpp"
#include "grid/lattice_step.hpp"

namespace tmacut {

namespace {

// Each of the `cores` cores' block, row and column in the lattice laid on
// them, where it has one.
std::vector<std::optional<LatticeName>> lattice_names(const GridLayout& layout, size_t cores) {
  std::vector<std::optional<LatticeName>> names(cores);
  for (size_t b = 0; b < layout.blocks.size(); ++b) {
    const GridBlock& block = layout.blocks[b];
    for (uint32_t r = block.first_row; r < block.first_row + block.rows; ++r)
      for (uint32_t c = block.first_column; c < block.first_column + block.columns; ++c)
        if (const std::optional<size_t> core = layout.detected_cores[r][c]; core)
          names[*core] = LatticeName{b, static_cast<long>(r), static_cast<long>(c)};
  }
  return names;
}

}  // namespace

std::optional<ReferenceLayout> reference_layout(const GridFile& reference,
                                                const CoreDetection& found, double scale,
                                                uint32_t side, const LatticeParameters& lattice) {
  const double divisor = found.frame.divisor;
  std::vector<Position> cores;
  for (const Point& centre : found.cores.centres)
    cores.push_back({centre.x * divisor * scale, centre.y * divisor * scale});
  std::vector<ReferencePlace> places;
  std::vector<const GridPlace*> given;
  for (const GridPlace& place : reference.places) {
    if (!place.has_bounds) continue;
    places.push_back({place.centre_x(), place.centre_y(), place.row, place.column, place.present});
    given.push_back(&place);
  }
  const double spacing = lattice_step(found) * divisor * scale;
  // The slide's own lattice, where the cores were found by their stain: its
  // blocks take the reference's names whole.
  std::optional<std::vector<std::optional<LatticeName>>> names;
  if (found.by_stain && !found.cores.centres.empty())
    names = lattice_names(lattice_grid(found, lattice), found.cores.centres.size());
  const std::optional<ReferenceFit> fit =
      fit_reference_grid(places, cores, spacing, names ? &*names : nullptr);
  if (!fit) return std::nullopt;
  ReferenceLayout result;
  result.layout.kind = LayoutKind::reference;
  result.layout.rows = reference.rows;
  result.layout.columns = reference.columns;
  const double width = static_cast<double>(found.frame.width) * found.frame.divisor;
  const double height = static_cast<double>(found.frame.height) * found.frame.divisor;
  const double half = side / 2.0;
  for (size_t k = 0; k < places.size(); ++k) {
    result.cores_on_empty_places += fit->core_of_place[k] && !places[k].present;
    Position at = fit->place_at[k];
    if (fit->core_of_place[k]) at = cores[*fit->core_of_place[k]];
    const double x = at.x / scale, y = at.y / scale;
    // A place of the reference that falls wholly off this section (it is
    // cut smaller, or lies elsewhere on the glass) has nothing to cut.
    if (x + half < 0 || y + half < 0 || x - half > width || y - half > height) {
      ++result.off_slide;
      continue;
    }
    result.layout.places.push_back(place_on_slide(*given[k], {x, y}, static_cast<double>(side),
                                                  fit->core_of_place[k].has_value()));
  }
  result.fit = *fit;
  return result;
}

}  // namespace tmacut
