#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "slides/png/deflate_rules.hpp"

namespace tmacut {

// DeflateRules on a thread of its own, so that walking the stream costs the
// decode next to no time where a second core is free. Pieces are copied in;
// at most `kPiecesAhead` wait, so memory stays bounded and the inflater
// waits for the walk rather than run far ahead of it. Where no thread can be
// started, the walk is done in the caller's.
class DeflateRulesThread {
 public:
  static constexpr size_t kPiecesAhead = 8;

  DeflateRulesThread();
  ~DeflateRulesThread();
  DeflateRulesThread(const DeflateRulesThread&) = delete;
  DeflateRulesThread& operator=(const DeflateRulesThread&) = delete;

  // Hands the next bytes to the walk; false once it found a broken rule.
  bool feed(const uint8_t* data, size_t size);

  // Waits for the walk to reach the end of the input: DeflateRules::finish.
  bool finish();  // once, after the last feed

 private:
  void run();

  DeflateRules rules_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> pieces_;
  bool input_ended_ = false, walk_ended_ = false, kept_ = true;
  std::jthread thread_;  // last: started once the rest is made
};

}  // namespace tmacut
