#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace tmacut {

// Large buffers are mapped on 2 MiB boundaries and backed by huge pages where
// the kernel allows: a page fault per 4 KiB is a large share of a decode's time
// on virtual machines, one per 2 MiB is not (figures in docs/DEVELOPING.md).
void* map_huge_pages(size_t bytes);
void unmap_huge_pages(void* data, size_t bytes);

// Buffers below this many bytes come from the ordinary heap.
inline constexpr size_t kHugePageThreshold = size_t{2} << 20;

// An allocator for such buffers. Memory comes zeroed (the kernel zeroes a
// mapping; heap memory is cleared here) and elements are default-initialised,
// so a new buffer reads as zeros without a pass that writes every page before
// the buffer is filled.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = count * sizeof(T);
    if (bytes < kHugePageThreshold)
      return static_cast<T*>(std::memset(::operator new(bytes), 0, bytes));
    return static_cast<T*>(map_huge_pages(bytes));
  }
  void deallocate(T* data, size_t count) noexcept {
    const size_t bytes = count * sizeof(T);
    if (bytes < kHugePageThreshold) {
      ::operator delete(data);
    } else {
      unmap_huge_pages(data, bytes);
    }
  }
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(static_cast<Args&&>(args)...);
  }
  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

// Image rows: bytes in a buffer of the kind above.
using PixelBuffer = std::vector<uint8_t, HugePageAllocator<uint8_t>>;

// Any image-sized array (masks, labels, distances) in such a buffer: made
// and dropped pass after pass, it would otherwise cost a page fault every
// 4 KiB each time.
template <typename T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace tmacut
