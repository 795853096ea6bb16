#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tmacut {

// How far the decoding of an image has come, shared between the decoding
// thread and one thread that reads the decoded rows as they become final.
class DecodeProgress {
 public:
  // Decoder side: the pixel buffer exists (row-major RGB, `width` x `height`).
  void begin(const uint8_t* pixels, uint32_t width, uint32_t height);
  // Decoder side: rows 0 .. rows - 1 are final.
  void publish(uint32_t rows);
  // Decoder side: no more rows will come (decoding ended or failed). Returns
  // only once a reader that began reading has ended, so the decoder may then
  // release the buffer.
  void stop();

  // Reader side: waits for the buffer; true means reading has begun and the
  // buffer stays until end_reading. False when decoding stopped before it.
  bool wait_for_start();
  // Reader side: the reader no longer touches the buffer.
  void end_reading();
  // Reader side: waits until `rows` rows are final; false when decoding
  // stopped before that. A reader that has to wait waits for `batch` - 1
  // rows more as well (within the image): waking a thread costs a context
  // switch, so one that keeps up with the decoder is woken once per batch
  // rather than once per row.
  bool wait_for_rows(uint32_t rows, uint32_t batch = 1);

  const uint8_t* pixels() const { return pixels_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const uint8_t* pixels_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  uint32_t rows_ = 0;
  uint32_t waiting_for_ = 0;  // rows the reader waits for, 0 when it does not wait
  bool started_ = false, stopped_ = false, reading_ = false;
};

}  // namespace tmacut
