/*
 * Scans /proc/meminfo line by line for the kernel's estimate, given in kB and scaled to bytes, and
 * otherwise multiplies physical pages by page size.
 */
#include "common/available_memory.hpp"

#include <unistd.h>

#include <fstream>
#include <string>

namespace tmacut {

uint64_t available_memory_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    // "MemAvailable:   23456789 kB"
    if (line.rfind("MemAvailable:", 0) == 0) return std::stoull(line.substr(13)) * 1024;
  }
  return static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) *
         static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace tmacut
