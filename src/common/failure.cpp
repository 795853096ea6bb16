#include "common/failure.hpp"

#include <cstring>

namespace tmacut {

void failure_stop(std::string message) { throw FailureStop{std::move(message)}; }

std::string os_error_text(int error_code) {
  return std::string(std::strerror(error_code)) + " (os error " + std::to_string(error_code) + ")";
}

}  // namespace tmacut
