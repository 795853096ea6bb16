#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tmacut {

// The processors this process may run on (its affinity mask, so `taskset -c 0`
// gives 1).
size_t usable_processor_count();

// Calls body(i, worker) for every i below `count`, on up to
// usable_processor_count() threads, and returns when all calls have. Indices
// are handed out in ascending order; `worker` (below usable_processor_count())
// tells which thread runs the call, so that per-thread state can be kept by
// the caller. `body` must not throw.
void parallel_for(size_t count, const std::function<void(size_t index, size_t worker)>& body);

// Runs `task` on a new thread, joined when the result goes away. Where no
// thread can be started (a process limit), the result is not joinable and
// the caller does the work itself.
std::jthread try_start_thread(std::function<void()> task);

// Runs `task` beside the caller on a new thread, joined when the result goes
// away; where no thread can be started, runs it here before returning.
std::jthread run_beside(const std::function<void()>& task);

// A task run beside the caller's own work: on a thread of its own where one
// can be started, else by the caller, at once (`Alone::now`) or when it
// joins (`Alone::at_join`). join() waits for it and throws what it threw.
// One never joined is joined when it goes away, its failure dropped: the
// caller's own failure is then on its way.
class TaskBeside {
 public:
  enum class Alone { now, at_join };
  explicit TaskBeside(std::function<void()> task, Alone alone = Alone::now);
  TaskBeside(const TaskBeside&) = delete;
  TaskBeside& operator=(const TaskBeside&) = delete;
  ~TaskBeside();
  void join();
  // Whether the task has ended, waiting at most `most` for it to: a caller
  // may do other work (look for a stop asked from outside) while it runs.
  // A task that waits for its join to run alone has not.
  bool ended_within(std::chrono::milliseconds most);

 private:
  void run() noexcept;
  std::function<void()> task_;
  std::exception_ptr failure_;
  bool joined_ = false, ran_alone_ = false;
  std::mutex ending_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  std::jthread thread_;  // last: joined before the rest goes away
};

}  // namespace tmacut
