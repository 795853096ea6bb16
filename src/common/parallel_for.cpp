/*
 * Shares work among threads and falls back on the calling thread when no new one can be started.
 * The loop and both ways of running a task beside the caller start threads through
 * try_start_thread, and read an unjoinable result as work left to them.
 */
#include "common/parallel_for.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tmacut {

size_t usable_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}

void parallel_for(size_t count, const std::function<void(size_t index, size_t worker)>& body) {
  std::atomic<size_t> next{0};
  const auto work = [&](size_t worker) {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i, worker);
  };
  // The caller is worker 0, so 3 indices on 8 processors start 2 helpers. With a count of 0 none
  // start and work(0) returns at once.
  const size_t threads = std::min(usable_processor_count(), count);
  std::vector<std::jthread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    helpers.push_back(try_start_thread([&work, t] { work(t); }));
    if (!helpers.back().joinable()) break;  // the threads there are share the work all the same
  }
  work(0);
}

std::jthread try_start_thread(std::function<void()> task) {
  try {
    return std::jthread(std::move(task));
  } catch (const std::system_error&) {
    return std::jthread();
  }
}

// The new thread may enter run() before this constructor ends, which is why thread_ is initialised
// after every member run() uses.
TaskBeside::TaskBeside(std::function<void()> task, Alone alone)
    : task_(std::move(task)), thread_(try_start_thread([this] { run(); })) {
  if (!thread_.joinable() && alone == Alone::now) {
    run();
    ran_alone_ = true;
  }
}

TaskBeside::~TaskBeside() {
  if (thread_.joinable()) thread_.join();
}

void TaskBeside::run() noexcept {
  try {
    task_();
  } catch (...) {
    failure_ = std::current_exception();
  }
  // The flag changes under the mutex, so a waiter in ended_within cannot miss the signal between
  // its check and its sleep.
  const std::lock_guard<std::mutex> lock(ending_);
  ended_ = true;
  ended_signal_.notify_all();
}

bool TaskBeside::ended_within(std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> lock(ending_);
  return ended_signal_.wait_for(lock, most, [this] { return ended_; });
}

void TaskBeside::join() {
  if (joined_) return;
  joined_ = true;
  if (thread_.joinable()) {
    thread_.join();
  } else if (!ran_alone_) {
    run();
  }
  // Joining first makes failure_ safe to read here; the exchange clears it, so it is thrown once.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

std::jthread run_beside(const std::function<void()>& task) {
  std::jthread thread = try_start_thread(task);
  if (!thread.joinable()) task();
  return thread;
}

}  // namespace tmacut
