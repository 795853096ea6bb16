#pragma once
#include <cstddef>
#include <vector>

namespace tmacut {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size)
// with huge pages, before they are first touched: a large buffer then costs
// one page fault per 2 MiB instead of one per 4 KiB. Only a hint; nothing
// changes where the kernel declines.
void prefer_huge_pages(void* data, size_t size);

// Resizes an empty `buffer` to `count` copies of `value`, asking for huge
// pages between reserving the memory and first touching it. On this kind of
// virtual machine a 4 KiB page fault costs about 14 us, so a 12 MB image
// touched page by page spends some 40 ms in the kernel.
template <typename T>
void fill_preferring_huge_pages(std::vector<T>& buffer, size_t count, const T& value = T()) {
  buffer.reserve(count);
  prefer_huge_pages(buffer.data(), count * sizeof(T));
  buffer.assign(count, value);
}

}  // namespace tmacut
