/*
 * Runs the fast row unfilter and the plain reference on the same filtered row and the same row
 * above, then demands equal results. The loops cover samples of one and three bytes per pixel,
 * rows from empty to 1001 pixels, four kinds of data and one filter number beyond the valid ones.
 */
#include "slides/png/png_unfilter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tmacut {
namespace {

// Every filter on random rows, including the extremes where Paeth's ties and
// Average's carry are decided, against the byte-by-byte definition.
TEST(UnfilterRow, EqualsTheDefinitionForEveryFilterAndPixelSize) {
  // The fixed seed gives the same rows on every run.
  std::mt19937 random(7);
  for (const size_t bpp : {size_t{1}, size_t{3}}) {
    for (const size_t pixels :
         {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{64}, size_t{1001}}) {
      const size_t length = pixels * bpp;
      for (int pattern = 0; pattern < 4; ++pattern) {
        std::vector<uint8_t> filtered(length), above(length);
        for (size_t k = 0; k < length; ++k) {
          // Random bytes, then only 0 and 255, then small values, then ties.
          const uint32_t r = random();
          filtered[k] = pattern == 0   ? static_cast<uint8_t>(r)
                        : pattern == 1 ? (r & 1) * 255
                        : pattern == 2 ? static_cast<uint8_t>(r & 3)
                                       : static_cast<uint8_t>(128 + (r & 1));
          // Pattern 1 takes bit 1 here and bit 0 for the filtered byte, so all four pairings of 0
          // and 255 can occur.
          above[k] = pattern == 1 ? ((r >> 1) & 1) * 255 : static_cast<uint8_t>(r >> 8);
        }
        // PNG defines filters 0 to 4. Number 5 must be refused by both functions, and its output
        // is not compared.
        for (uint8_t filter = 0; filter <= 5; ++filter) {
          // The extra byte 0xAA is a guard: a write one past the row changes it and fails the
          // comparison, even for an empty row.
          std::vector<uint8_t> fast(length + 1, 0xAA), reference(length + 1, 0xAA);
          const bool done =
              unfilter_row(filter, filtered.data(), above.data(), fast.data(), length, bpp);
          const bool defined = unfilter_row_reference(filter, filtered.data(), above.data(),
                                                      reference.data(), length, bpp);
          EXPECT_EQ(done, filter <= 4);
          EXPECT_EQ(done, defined);
          if (done) {
            EXPECT_EQ(fast, reference) << "filter " << int{filter} << ", " << pixels
                                       << " pixels of " << bpp << ", pattern " << pattern;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tmacut
