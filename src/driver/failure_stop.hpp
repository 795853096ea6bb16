#pragma once
#include <string>

namespace tmacut {

// Raised by failure_stop and caught only in main. It deliberately does not
// derive from std::exception, so no generic handler can swallow it.
struct FailureStop {
  std::string message;
};

// Ends the whole run: main reports `message` on standard error and exits with 101.
[[noreturn]] void failure_stop(std::string message);

// The system's own report for an image that cannot be analysed.
inline constexpr const char* kCannotProcess = "Sorry, we could not process this image!";

// "<strerror> (os error N)" for an errno value.
std::string os_error_text(int error_code);

}  // namespace tmacut
