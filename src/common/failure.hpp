#pragma once
#include <string>

namespace tmacut {

// A stage that cannot go on reports a failure by calling failure_stop; whether
// that ends the run is the caller's decision (tmacut's main ends it with 101).
// The type deliberately does not derive from std::exception, so no generic
// handler can swallow it.
struct FailureStop {
  std::string message;
};

// Reports a failure with `message`: throws FailureStop.
[[noreturn]] void failure_stop(std::string message);

// The report for an image that cannot be analysed.
inline constexpr const char* kCannotProcess = "Sorry, we could not process this image!";

// "<strerror> (os error N)" for an errno value.
std::string os_error_text(int error_code);

}  // namespace tmacut
