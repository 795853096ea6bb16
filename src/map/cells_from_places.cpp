/*
 * Makes cells from grids that come from outside the slide. A file's grid is placed by its own
 * coordinates; a reference's is first fitted to the cores found here. Both end as a list of
 * PlaceOnSlide in the decoded slide's pixels, which cells_from_places turns into records. Three
 * units meet on the way: working pixels times the divisor are decoded pixels, and those times
 * `scale` are the units of the grid file. The PlaceOnSlide entries point into the grid's own
 * places, so the grid must outlive them; the finished cells hold copies.
 */
#include "map/cells_from_places.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "common/failure.hpp"
#include "detection/find_cores_by_stain.hpp"
#include "export/cell_file_name.hpp"
#include "grid/lattice_grid.hpp"

namespace tmacut {

std::vector<CellRecord> cells_from_places(const std::vector<PlaceOnSlide>& places,
                                          const WorkingImage& working, const StainImage& stain,
                                          int32_t threshold) {
  std::vector<CellRecord> cells;
  const auto divisor = static_cast<double>(working.divisor);
  for (const PlaceOnSlide& on_slide : places) {
    const GridPlace& place = *on_slide.place;
    CellRecord cell;
    cell.row = place.row;
    cell.column = place.column;
    // Kept only when it differs from the name that row and column give, so an empty `given_name`
    // means the usual name.
    if (place.name != cell_name(place.row, place.column)) cell.given_name = place.name;
    cell.case_id = place.case_id;
    cell.estimated = !on_slide.holds_core;
    // At least one pixel, however small the place. A side of 401 around 1000 starts at 799.5,
    // rounded to 800, and so covers 800 to 1200.
    cell.side = static_cast<uint32_t>(std::max(1.0, std::round(on_slide.side)));
    cell.centre_x = std::llround(on_slide.centre_x);
    cell.centre_y = std::llround(on_slide.centre_y);
    // From the centre before rounding: an odd side drawn at a whole pixel
    // stays at that pixel.
    cell.left = std::llround(on_slide.centre_x - cell.side / 2.0);
    cell.top = std::llround(on_slide.centre_y - cell.side / 2.0);
    // The stain is measured on the working image, so centre and radius are divided by the divisor:
    // a side of 400 at divisor 8 is a radius of 25. The unrounded centre and side are used.
    cell.tissue = stained_share(stain, threshold, static_cast<float>(on_slide.centre_x / divisor),
                                static_cast<float>(on_slide.centre_y / divisor),
                                static_cast<float>(on_slide.side / 2 / divisor));
    cells.push_back(std::move(cell));
  }
  return cells;
}

std::vector<CellRecord> given_grid_cells(const GridFile& grid, double scale,
                                         const WorkingImage& working, const StainImage& stain,
                                         int32_t threshold, size_t& without_bounds) {
  std::vector<PlaceOnSlide> places;
  // Reset here, so the caller's earlier value does not add to the count.
  without_bounds = 0;
  // The slide in the decoded slide's pixels: a place larger than it, or
  // wholly past its edges, is not of this slide (or not of this scale).
  const double width = static_cast<double>(working.width) * working.divisor;
  const double height = static_cast<double>(working.height) * working.divisor;
  for (const GridPlace& place : grid.places) {
    if (!place.has_bounds) {
      ++without_bounds;
      continue;
    }
    // From file units to decoded pixels: at scale 4, a place 800 by 600 becomes a square of side
    // 200. The scale must not be zero.
    const PlaceOnSlide on_slide{&place, place.centre_x() / scale, place.centre_y() / scale,
                                std::max(place.width, place.height) / scale, place.present};
    const double half = on_slide.side / 2;
    // One such place stops the whole grid, unlike a reference's places, which are only counted. A
    // square that reaches partly over an edge, or just touches it, passes: a centre at -100 with
    // half 100 sums to 0.
    if (on_slide.side > std::max(width, height) || on_slide.centre_x + half < 0 ||
        on_slide.centre_y + half < 0 || on_slide.centre_x - half > width ||
        on_slide.centre_y - half > height) {
      failure_stop(FailureKind::bad_input,
                   "the grid's place " + place.name +
                       " lies past the slide's edges or is larger than the slide: is the grid "
                       "this slide's, at its scale?");
    }
    places.push_back(on_slide);
  }
  return cells_from_places(places, working, stain, threshold);
}

namespace {

// Each centre's block, row and column in the layout, where it has one.
std::vector<std::optional<LatticeName>> lattice_names(const GridLayout& layout,
                                                      const std::vector<Point>& centres) {
  // Keyed by the exact working-pixel centre, so the layout must come from the same detection as
  // `centres`; a centre moved by one pixel would find no name.
  std::map<std::pair<uint32_t, uint32_t>, LatticeName> at;
  for (size_t b = 0; b < layout.blocks.size(); ++b) {
    const GridBlock& block = layout.blocks[b];
    for (uint32_t r = block.first_row; r < block.first_row + block.rows; ++r)
      for (uint32_t c = block.first_column; c < block.first_column + block.columns; ++c)
        if (const Cell& cell = layout.detected[r][c]; cell)
          at[{cell->x, cell->y}] = LatticeName{b, static_cast<long>(r), static_cast<long>(c)};
  }
  std::vector<std::optional<LatticeName>> names;
  for (const Point& centre : centres) {
    const auto found = at.find({centre.x, centre.y});
    // One entry per centre, in the order of `centres`, with an empty one for a core outside the
    // lattice: the fit matches names to cores by index.
    names.push_back(found == at.end() ? std::nullopt : std::optional(found->second));
  }
  return names;
}

}  // namespace

std::optional<ReferenceCells> reference_grid_cells(const GridFile& reference,
                                                   const CoreDetection& found, double scale,
                                                   uint32_t side, const WorkingImage& working,
                                                   const StainImage& stain, int32_t threshold) {
  const double divisor = found.frame.divisor;
  std::vector<Position> cores;
  // The fit works in the reference's units: a centre at 100 with divisor 8 and scale 0.5 lies at
  // 800 decoded pixels, thus at 400.
  for (const Point& centre : found.cores.centres)
    cores.push_back({centre.x * divisor * scale, centre.y * divisor * scale});
  std::vector<ReferencePlace> places;
  std::vector<const GridPlace*> given;
  for (const GridPlace& place : reference.places) {
    // Skipped before either list grows, so `places` and `given` stay in step and one index serves
    // both and the fit's results.
    if (!place.has_bounds) continue;
    places.push_back({place.centre_x(), place.centre_y(), place.row, place.column, place.present});
    given.push_back(&place);
  }
  // 0 tells the fit that no spacing was measured.
  const double spacing = found.by_stain ? found.by_stain->spacing * divisor * scale : 0.0;
  // The slide's own lattice, where the cores were found by their stain: its
  // blocks take the reference's names whole.
  std::optional<std::vector<std::optional<LatticeName>>> lattice;
  // The lattice walk needs the stain figures and at least one core; otherwise the fit gets a null
  // pointer and works from the positions alone.
  if (found.by_stain && !found.cores.centres.empty())
    lattice = lattice_names(lattice_grid(found), found.cores.centres);
  const std::optional<ReferenceFit> fit =
      fit_reference_grid(places, cores, spacing, lattice ? &*lattice : nullptr);
  if (!fit) return std::nullopt;
  std::vector<PlaceOnSlide> on_slide;
  ReferenceCells result;
  const double width = static_cast<double>(working.width) * working.divisor;
  const double height = static_cast<double>(working.height) * working.divisor;
  const double half = side / 2.0;
  for (size_t k = 0; k < places.size(); ++k) {
    Position at = fit->place_at[k];
    // A core found on the place overrides the fitted position, so the square is centred on the
    // real tissue; the fit's own position serves only places without a core.
    if (fit->core_of_place[k]) at = cores[*fit->core_of_place[k]];
    const double x = at.x / scale, y = at.y / scale;
    // A place of the reference that falls wholly off this section (it is
    // cut smaller, or lies elsewhere on the glass) has nothing to cut.
    if (x + half < 0 || y + half < 0 || x - half > width || y - half > height) {
      ++result.off_slide;
      continue;
    }
    on_slide.push_back(
        {given[k], x, y, static_cast<double>(side), fit->core_of_place[k].has_value()});
  }
  result.cells = cells_from_places(on_slide, working, stain, threshold);
  result.fit = *fit;
  return result;
}

// Keeps the order of the cells, and takes each square as it was rounded above, so what is cut is
// what the records say.
std::vector<CellToCut> cells_to_cut(const std::vector<CellRecord>& cells) {
  std::vector<CellToCut> out;
  for (const CellRecord& cell : cells)
    out.push_back({cell.name(), {cell.left, cell.top, cell.side}});
  return out;
}

}  // namespace tmacut
