#pragma once
#include <string>

#include "common/failure.hpp"

namespace tmacut::testing {

// The message of the failure that `call` reports, or "" when it returns.
template <typename Call>
std::string failure_message(Call&& call) {
  try {
    call();
  } catch (const FailureStop& stop) {
    return stop.message;
  }
  return "";
}

}  // namespace tmacut::testing
