#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.hpp"
#include "records/cell_records.hpp"

namespace tmacut {

// Which case sits at which place of the array: (row, column), both counted
// from 0, to the case ID; and the extent the map covers.
struct ArrayMap {
  std::map<std::pair<uint32_t, uint32_t>, std::string> cases;
  uint32_t rows = 0, columns = 0;
  // A map given block by block (a list with a "block" column first): each
  // block's places counted from its own first row and column, the blocks
  // numbered from 1 as tmacut-map lists a lattice's blocks (left to right).
  // The fields above are then empty.
  struct Block {
    uint32_t number = 0;
    std::map<std::pair<uint32_t, uint32_t>, std::string> cases;
    uint32_t rows = 0, columns = 0;
  };
  std::vector<Block> blocks;
};

// An array map read from CSV or TSV text (tab-separated when the first line
// holds a tab; fields may be quoted as spreadsheets quote them), in either of
// two layouts:
//   a list:  a header "row,column,case_id", then one place a line; the row as
//            letters (A, B, .. AA) or a number from 1, the column a number from 1;
//            or "block,row,column,case_id" for a slide of several blocks, each
//            place counted in its block;
//   a grid:  a header row of column numbers after an empty first field, then
//            one line per row: its letters (or number), then the case IDs,
//            empty where the place holds no case.
// Or what is wrong ("line 4: ...").
Expected<ArrayMap> read_array_map(std::string_view text);

// Gives each cell the case ID of its place, the map's first row and column
// laid on the grid's row `first_row` and column `first_column`; a cell
// outside the map gets none.
void apply_array_map(const ArrayMap& map, std::vector<CellRecord>& cells, uint32_t first_row = 0,
                     uint32_t first_column = 0);

// Whether the map fits a grid of rows x columns whose cells are `cells`: the
// same size, and its filled places agree with the cores found (detected
// cells and faint cores) at all but a tenth of the places at most.
bool array_map_fits(const ArrayMap& map, uint32_t rows, uint32_t columns,
                    const std::vector<CellRecord>& cells);

// Why the map does not fit the grid found: another size ("grid is 10 x 8 but
// the array map is 8 x 10: is the slide rotated?"), or filled places that
// disagree with the cores found (detected cells and faint cores) at more than
// a tenth of the places; none when it fits.
std::optional<std::string> array_map_mismatch(const ArrayMap& map, uint32_t rows, uint32_t columns,
                                              const std::vector<CellRecord>& cells);

}  // namespace tmacut
