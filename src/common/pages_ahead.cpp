/*
 * Populates a buffer's pages from a helper thread in steps of 16 MiB, testing the stop flag before
 * each one so that destruction waits for no more than the step under way.
 */
#include "common/pages_ahead.hpp"

#include <sys/mman.h>

#include <algorithm>

#include "common/parallel_for.hpp"

namespace tmacut {

PagesAhead::PagesAhead(uint8_t* data, size_t bytes)
    : thread_(try_start_thread([this, data, bytes] { populate(data, bytes); })) {}

void PagesAhead::populate(uint8_t* data, size_t bytes) {
  constexpr size_t kStep = size_t{16} << 20;
  constexpr uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<uintptr_t>(data);
  // madvise takes whole pages: from the first page boundary in the buffer.
  const uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = start + bytes;
  for (uintptr_t at = first; at < end && !stop_; at += kStep) {
    // The last step is rounded up to whole pages: 5000 bytes left give 8192.
    const size_t length = std::min<uintptr_t>(kStep, (end - at + kPage - 1) & ~(kPage - 1));
    if (madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0) return;
  }
}

}  // namespace tmacut
