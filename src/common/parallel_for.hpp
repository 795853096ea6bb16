#pragma once
#include <cstddef>
#include <functional>

namespace tmacut {

// The processors this process may run on (its affinity mask, so `taskset -c 0`
// gives 1).
size_t usable_processor_count();

// Calls body(i) for every i below `count`, on up to usable_processor_count()
// threads, and returns when all calls have. Indices are handed out in
// ascending order. `body` must not throw.
void parallel_for(size_t count, const std::function<void(size_t)>& body);

}  // namespace tmacut
