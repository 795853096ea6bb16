#pragma once
#include <optional>
#include <string>
#include <utility>

namespace tmacut {

// Why there is no value: in words for a report ("it is larger than 64 MiB"),
// or what a system call said.
template <typename E = std::string>
struct Unexpected {
  E error;
};

template <typename E>
Unexpected<E> unexpected(E error) {
  return Unexpected<E>{std::move(error)};
}
inline Unexpected<std::string> unexpected(const char* error) {
  return Unexpected<std::string>{error};
}

// A value, or why there is none: what a parser or a system call's wrapper
// gives, as std::expected<T, E> does (a stage that cannot go on throws
// FailureStop instead).
template <typename T, typename E = std::string>
class Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}  // NOLINT: implicit, as std::expected
  template <typename F>
  Expected(Unexpected<F> failure) : error_(std::move(failure.error)) {}  // NOLINT: likewise

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& operator*() const& { return *value_; }
  T& operator*() & { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }
  // Meaningful only when there is no value.
  const E& error() const { return error_; }
  template <typename U>
  T value_or(U&& fallback) const& {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::optional<T> value_;
  E error_{};
};

// Done, or why not.
template <typename E>
class Expected<void, E> {
 public:
  Expected() = default;
  template <typename F>
  Expected(Unexpected<F> failure) : failed_(true), error_(std::move(failure.error)) {}  // NOLINT

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  // Meaningful only when it failed.
  const E& error() const { return error_; }

 private:
  bool failed_ = false;
  E error_{};
};

}  // namespace tmacut
