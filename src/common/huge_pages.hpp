#pragma once
#include <cstddef>

namespace tmacut {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size)
// with huge pages, before they are first touched: a large buffer then costs
// one page fault per 2 MiB instead of one per 4 KiB. Only a hint; nothing
// changes where the kernel declines.
void prefer_huge_pages(void* data, size_t size);

}  // namespace tmacut
