#pragma once
#include <optional>
#include <string>

namespace tmacut {

// What kind of failure stopped a stage, for callers that act on it; users
// see only the message.
enum class FailureKind {
  cannot_process,  // a readable image in which no grid of cores can be found
  bad_input,       // a file that is not an image tmacut takes (format, layout, size)
  input_output,    // the system refused a read or a write
  internal,        // a state ordinary slides never reach
};

// "cannot_process", "bad_input", "input_output", "internal": the kind's name
// in records other programs read; and the kind of a name, if any.
const char* failure_kind_name(FailureKind kind);
std::optional<FailureKind> failure_kind_of_name(const std::string& name);

// What the stage that stopped knew the fault to be, where a person is told it
// in other words than the message's (tmacut-map's reason for a slide it did
// not cut), raised where it is decided: the file holds no PNG at all, or it
// ends before its image does; and for an image in which no grid can be found
// (kCannotProcess), why: smaller or larger than taken, thinner than its
// reduction, no tissue at all, no step in its grey levels, no regions of
// one size, tissue of no core's shape. `unsaid` for any other.
enum class FailureCause {
  unsaid,
  not_a_png,
  ends_early,
  too_small,
  too_large,
  too_thin,
  blank,
  no_threshold,
  few_regions,
  no_core_shapes,
};

// A stage that cannot go on reports a failure by calling failure_stop; whether
// that ends the run is the caller's decision (tmacut's main ends it with 101).
// The type deliberately does not derive from std::exception, so no generic
// handler can swallow it.
struct FailureStop {
  FailureKind kind = FailureKind::internal;
  std::string message;
  FailureCause cause = FailureCause::unsaid;
};

// Reports a failure of `kind` with `message` (and its cause, where the stage
// knows it): throws FailureStop.
[[noreturn]] void failure_stop(FailureKind kind, std::string message,
                               FailureCause cause = FailureCause::unsaid);

// The report for an image that cannot be analysed.
inline constexpr const char* kCannotProcess = "Sorry, we could not process this image!";

// Reports that no grid can be found in the image: kCannotProcess, with why
// where the stage knows it.
[[noreturn]] void cannot_process(FailureCause cause = FailureCause::unsaid);

// "<strerror> (os error N)" for an errno value.
std::string os_error_text(int error_code);

}  // namespace tmacut
