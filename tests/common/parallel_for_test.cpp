/*
 * Checks that a task run beside its caller hands over its exception at join, and that the caller
 * can wait for its end with a time limit.
 */
#include "common/parallel_for.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tmacut {
namespace {

TEST(TaskBeside, JoinThrowsWhatTheTaskThrew) {
  TaskBeside task([] { throw std::runtime_error("the task's own failure"); });
  EXPECT_THROW(task.join(), std::runtime_error);
}

TEST(TaskBeside, SaysWhetherItHasEndedWhileTheCallerWaits) {
  std::atomic<bool> go{false};
  TaskBeside task([&] {
    while (!go) std::this_thread::yield();
  });
  // Holds on any machine: the task spins until go is set.
  EXPECT_FALSE(task.ended_within(std::chrono::milliseconds(1)));
  go = true;
  EXPECT_TRUE(task.ended_within(std::chrono::seconds(60)));
  task.join();
}

}  // namespace
}  // namespace tmacut
