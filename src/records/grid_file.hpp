#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "records/cell_records.hpp"

namespace tmacut {

// One place of a grid given in a file: its name, its place in the grid, its
// bounds in the file's coordinates (level-0 pixels for a scan), whether a
// core is there, and its case ID.
struct GridPlace {
  std::string name;  // "C-12", or the name the file gives
  uint32_t row = 0, column = 0;
  bool has_bounds = false;  // QuPath writes a place without bounds as its name alone
  double left = 0, top = 0, width = 0, height = 0;
  bool present = true;
  std::string case_id;

  double centre_x() const { return left + width / 2; }
  double centre_y() const { return top + height / 2; }
};

// A grid read from a file, or why the file is not one (`error`, with the line).
struct GridFile {
  uint32_t rows = 0, columns = 0;
  std::vector<GridPlace> places;  // row by row
};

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
