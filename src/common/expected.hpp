#pragma once
#include <optional>
#include <string>
#include <utility>

namespace tmacut {

// Why there is no value, in words for a report ("it is larger than 64 MiB").
struct Unexpected {
  std::string error;
};

inline Unexpected unexpected(std::string error) {
  return Unexpected{std::move(error)};
}

// A value, or why there is none: what a parser or a system call's wrapper
// gives, as std::expected<T, std::string> does (a stage that cannot go on
// throws FailureStop instead).
template <typename T>
class Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}  // NOLINT: implicit, as std::expected
  Expected(Unexpected failure) : error_(std::move(failure.error)) {}  // NOLINT: likewise

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& operator*() const& { return *value_; }
  T& operator*() & { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }
  // Empty when there is a value.
  const std::string& error() const { return error_; }
  template <typename U>
  T value_or(U&& fallback) const& {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::optional<T> value_;
  std::string error_;
};

}  // namespace tmacut
