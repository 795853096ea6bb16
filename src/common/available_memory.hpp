#pragma once
#include <cstdint>

namespace tmacut {

// Bytes the process may still allocate before the machine runs out of memory
// (MemAvailable, or the physical memory where that is not known). Large
// buffers are checked against it so that an image too large for the machine
// gets a report rather than the kernel's out-of-memory kill.
uint64_t available_memory_bytes();

}  // namespace tmacut
