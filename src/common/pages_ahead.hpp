#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace tmacut {

// The kernel clears each new page of a buffer at its first write, which on a
// virtual machine costs about a third of inflating an image into it. While
// this lives, a helper thread has the buffer's pages made ahead of the writer,
// top down (MADV_POPULATE_WRITE), so that the clearing is off the writer's
// path; it writes nothing, so the two never race on a byte. Where a thread
// cannot be had or the kernel cannot populate, the writer makes its pages as
// before. The buffer must outlive it.
class PagesAhead {
 public:
  PagesAhead(uint8_t* data, size_t bytes);
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;
  ~PagesAhead() { stop_ = true; }

 private:
  void populate(uint8_t* data, size_t bytes);

  std::atomic<bool> stop_{false};
  std::jthread thread_;  // last: joined before the flag goes
};

}  // namespace tmacut
