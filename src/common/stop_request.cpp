/*
 * Keeps one process-wide flag that stays set until cleared; relaxed order is enough, since no
 * other data is handed over through it.
 */
#include "common/stop_request.hpp"

#include <atomic>

#include "common/failure.hpp"

namespace tmacut {

namespace {

std::atomic<bool> asked{false};

}  // namespace

void ask_to_stop() {
  asked.store(true, std::memory_order_relaxed);
}

void clear_stop_request() {
  asked.store(false, std::memory_order_relaxed);
}

bool stop_asked() {
  return asked.load(std::memory_order_relaxed);
}

void stop_if_asked() {
  if (stop_asked()) failure_stop(FailureKind::internal, "stopped on request");
}

}  // namespace tmacut
