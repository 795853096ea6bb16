#include "slides/decode_progress.hpp"

#include <algorithm>

namespace tmacut {

void DecodeProgress::begin(const uint8_t* pixels, uint32_t width, uint32_t height) {
  {
    const std::lock_guard lock(mutex_);
    pixels_ = pixels, width_ = width, height_ = height, started_ = true;
  }
  changed_.notify_all();
}

void DecodeProgress::publish(uint32_t rows) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    rows_ = rows;
    // Only a reader that now has what it waits for is woken, not one per row.
    wake = waiting_for_ != 0 && rows_ >= waiting_for_;
  }
  if (wake) changed_.notify_all();
}

void DecodeProgress::stop() {
  std::unique_lock lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !reading_; });
}

bool DecodeProgress::wait_for_start() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return started_ || stopped_; });
  // A reader that comes only after the stop must not touch the buffer: it
  // may already be gone.
  reading_ = started_ && !stopped_;
  return reading_;
}

void DecodeProgress::end_reading() {
  {
    const std::lock_guard lock(mutex_);
    reading_ = false;
  }
  changed_.notify_all();
}

bool DecodeProgress::wait_for_rows(uint32_t rows, uint32_t batch) {
  std::unique_lock lock(mutex_);
  if (rows_ >= rows) return true;
  const uint32_t wanted = std::max(rows, std::min(height_, rows + (batch - 1)));
  waiting_for_ = wanted;
  changed_.wait(lock, [&] { return rows_ >= wanted || stopped_; });
  waiting_for_ = 0;
  return rows_ >= rows;
}

}  // namespace tmacut
