#pragma once
#include <cstddef>
#include <cstdint>

namespace tmacut {

// Reverses one PNG row filter: `filtered` (the row's bytes after its filter
// type byte) into `row`, given the row above as decoded (`above`, all zero for
// the first row) and `bpp` bytes per pixel (1 or 3 here). False for a filter
// type other than None, Sub, Up, Average or Paeth. `row` may not overlap the
// others.
bool unfilter_row(uint8_t filter, const uint8_t* filtered, const uint8_t* above, uint8_t* row,
                  size_t length, size_t bpp);

// The same, written out byte by byte as the PNG format defines it: the
// reference the faster one is checked against.
bool unfilter_row_reference(uint8_t filter, const uint8_t* filtered, const uint8_t* above,
                            uint8_t* row, size_t length, size_t bpp);

}  // namespace tmacut
