#include "slides/png/deflate_rules_thread.hpp"

#include "common/parallel_for.hpp"

namespace tmacut {

// Where no thread can be had, the walk goes along with the inflater.
DeflateRulesThread::DeflateRulesThread() : thread_(try_start_thread([this] { run(); })) {}

DeflateRulesThread::~DeflateRulesThread() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    input_ended_ = true;
    kept_ = false;  // a decode given up: the rest of the walk is not wanted
    pieces_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

bool DeflateRulesThread::feed(const uint8_t* data, size_t size) {
  if (!thread_.joinable()) return kept_ = kept_ && rules_.feed(data, size);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return pieces_.size() < kPiecesAhead || !kept_; });
  if (!kept_) return false;
  pieces_.emplace_back(data, data + size);
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool DeflateRulesThread::finish() {
  if (!thread_.joinable()) return kept_ && rules_.finish();
  std::unique_lock lock(mutex_);
  input_ended_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return walk_ended_; });
  return kept_;
}

void DeflateRulesThread::run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pieces_.empty() || input_ended_; });
    if (pieces_.empty()) {
      // The whole input was handed over (or the decode was given up).
      const bool kept = kept_ && rules_.finish();
      kept_ = kept;
      walk_ended_ = true;
      lock.unlock();
      changed_.notify_all();
      return;
    }
    std::vector<uint8_t> piece = std::move(pieces_.front());
    pieces_.pop_front();
    lock.unlock();
    changed_.notify_all();
    const bool kept = rules_.feed(piece.data(), piece.size());
    if (!kept) {
      lock.lock();
      kept_ = false;
      pieces_.clear();
      lock.unlock();
      changed_.notify_all();
    }
  }
}

}  // namespace tmacut
