#include "common/huge_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tmacut {
namespace {

TEST(PixelBuffer, ReadsAsZerosAndKeepsItsBytesAcrossGrowth) {
  // Below, at and above the size that is mapped on huge-page boundaries.
  for (const size_t size : {size_t{0}, size_t{1}, kHugePageThreshold - 1, kHugePageThreshold,
                            3 * kHugePageThreshold + 12345}) {
    PixelBuffer buffer(size);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }))
        << size;
    if (size >= kHugePageThreshold) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % kHugePageThreshold, 0u) << size;
    }
    for (size_t i = 0; i < size; i += 4093) buffer[i] = static_cast<uint8_t>(i % 251 + 1);
    // Growing moves the bytes into a larger buffer whose new part is zero.
    buffer.resize(size + kHugePageThreshold);
    for (size_t i = 0; i < size; i += 4093) ASSERT_EQ(buffer[i], i % 251 + 1) << size;
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end(),
                            [](uint8_t b) { return b == 0; }))
        << size;
  }
}

TEST(PixelBuffer, AnImpossibleSizeIsBadAlloc) {
  EXPECT_THROW(HugePageAllocator<uint8_t>().allocate(SIZE_MAX - 100), std::bad_alloc);
  EXPECT_THROW(HugePageAllocator<uint32_t>().allocate(SIZE_MAX / 2), std::bad_alloc);
}

}  // namespace
}  // namespace tmacut
