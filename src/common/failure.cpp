/*
 * Turns failures into thrown FailureStop values and translates their kinds to and from text. The
 * stopping functions all end in one throw, so control leaves the stage through its callers until
 * one of them catches the type.
 */
#include "common/failure.hpp"

#include <cstring>

namespace tmacut {

namespace {

// The reverse lookup searches this list, so a new kind must be added here as well as to the switch
// below.
constexpr FailureKind kKinds[] = {FailureKind::cannot_process, FailureKind::bad_input,
                                  FailureKind::input_output, FailureKind::internal};

}  // namespace

const char* failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::cannot_process:
      return "cannot_process";
    case FailureKind::bad_input:
      return "bad_input";
    case FailureKind::input_output:
      return "input_output";
    case FailureKind::internal:
      return "internal";
  }
  // Reached only by a value outside the enumerators.
  return "internal";
}

std::optional<FailureKind> failure_kind_of_name(const std::string& name) {
  for (const FailureKind kind : kKinds)
    if (name == failure_kind_name(kind)) return kind;
  return std::nullopt;
}

void failure_stop(FailureKind kind, std::string message, FailureCause cause) {
  throw FailureStop{kind, std::move(message), cause};
}

void cannot_process(FailureCause cause) {
  failure_stop(FailureKind::cannot_process, kCannotProcess, cause);
}

std::string os_error_text(int error_code) {
  return std::string(std::strerror(error_code)) + " (os error " + std::to_string(error_code) + ")";
}

}  // namespace tmacut
