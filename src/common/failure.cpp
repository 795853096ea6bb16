#include "common/failure.hpp"

#include <cstring>

namespace tmacut {

void failure_stop(FailureKind kind, std::string message) {
  throw FailureStop{kind, std::move(message)};
}

void cannot_process() {
  failure_stop(FailureKind::cannot_process, kCannotProcess);
}

std::string os_error_text(int error_code) {
  return std::string(std::strerror(error_code)) + " (os error " + std::to_string(error_code) + ")";
}

}  // namespace tmacut
