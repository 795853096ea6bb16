#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/cell_records.hpp"
#include "records/cell_tables.hpp"

namespace tmacut {

// The colours the map draws detected and estimated cells in, as QuPath's
// classifications carry them.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
inline constexpr Rgb kDetectedColour{0, 166, 81};    // #00a651
inline constexpr Rgb kEstimatedColour{255, 127, 0};  // #ff7f00

// The cells' squares as a GeoJSON FeatureCollection of polygons, in the
// table's coordinates, each an annotation QuPath imports: objectType
// "annotation", the cell's name, classification "Detected" or "Estimated"
// with its colour, locked, the measurement "Tissue share", and the case ID
// as metadata when there is one. Valid JSON whatever bytes a case ID holds.
// Each feature has an `id`, a UUID made from the slide's stem and the cell's
// name (feature_id): QuPath 0.4 and later keep it as the object's ID, so a
// second import of the same cells is recognised. An assessed core's QC and
// figures are measurements too, and a multiplexed scan's channels (named by
// `channels`, the scan's names) each their "<name>: Mean" and "<name>: 95th
// percentile".
std::string cells_geojson(const std::vector<CellRecord>& cells, const TableScale& scale,
                          std::string_view stem, const std::vector<std::string>& channels = {});

// The same slide and cell always give the same UUID (version 8, RFC 9562).
std::string feature_id(std::string_view stem, std::string_view cell);

// The grid as a QuPath TMA grid file (.qptma): "TMA grid width: W",
// "TMA grid height: H", then a tab-separated table of every grid position in
// row-major order: Core name, X, Y, Width, Height (the square's bounds),
// Present (true for a detected cell or a faint core, false for an empty
// place) and Case ID (the case ID, under the name QuPath 0.4 and later read;
// 0.3 read "Unique ID" and keeps this column as metadata).
std::string cells_qptma(const std::vector<CellRecord>& cells, uint32_t rows, uint32_t columns,
                        const TableScale& scale);

}  // namespace tmacut
