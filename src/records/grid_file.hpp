#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "grid/outside_grid.hpp"
#include "records/cell_records.hpp"

namespace tmacut {

// Reads a QuPath TMA grid (.qptma: as tmacut-map writes it, or as QuPath
// exports it after cores were moved, resized, set missing or renamed) or a
// cell table as tmacut-map writes it (<stem>_cells.tsv; its estimated places
// that hold no tissue are missing), told apart by their first lines.
// Names must be letters, digits, '.', '_' or '-' (they name the cells'
// files) and unique.
Expected<GridFile> read_grid_file(std::string_view text);

// A .qptma or a cell table, by its name, rather than a slide: what --grid and
// --reference (and Python's grid and reference) take as a grid file.
bool is_grid_file_name(const std::string& path);

// The grid of cells tmacut-map made, as a grid file gives it: bounds times
// `scale` (the table's), an estimated place without tissue missing.
GridFile grid_of_cells(const std::vector<CellRecord>& cells, double scale);

}  // namespace tmacut
