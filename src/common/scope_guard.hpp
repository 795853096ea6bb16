#pragma once
#include <utility>

namespace tmacut {

// Runs `action` when the scope ends, however it ends (an exception included):
//   const ScopeGuard release([&] { progress.stop(); });
template <typename Action>
class ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : action_(std::move(action)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() { action_(); }

 private:
  Action action_;
};

}  // namespace tmacut
