#include "slides/decode_progress.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tmacut {
namespace {

TEST(DecodeProgress, ABatchedWaitEndsAtTheLastRowOrAtTheStop) {
  const std::vector<uint8_t> pixels(3 * 100);
  struct Case {
    uint32_t published, needed, batch;
    bool expected;
  };
  // Rows published of a 100-row image before the stop, rows needed, batch.
  const Case cases[] = {
      {100, 99, 32, true},  // the batch reaches past the last row
      {100, 100, 1, true},  //
      {40, 20, 32, true},   // stopped inside the batch: enough
      {19, 20, 32, false},  // stopped before the rows needed
      {0, 1, 1, false},     //
  };
  for (const Case& c : cases) {
    DecodeProgress progress;
    progress.begin(pixels.data(), 1, 100);
    ASSERT_TRUE(progress.wait_for_start());
    // The decoder publishes row by row, then stops; stopping waits for the reader.
    std::thread decoder([&] {
      for (uint32_t r = 1; r <= c.published; ++r) progress.publish(r);
      progress.stop();
    });
    EXPECT_EQ(progress.wait_for_rows(c.needed, c.batch), c.expected)
        << c.published << " published, " << c.needed << " needed";
    progress.end_reading();
    decoder.join();
  }
}

}  // namespace
}  // namespace tmacut
