#pragma once
// Result<T>: a value or an AppError. Cheap to move; no exceptions cross a command boundary.
#include <cassert>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/error.hpp"

namespace tcg {

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(AppError error) : v_(std::in_place_index<1>, std::move(error)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, AppError>>>
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const AppError& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  AppError&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, AppError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(AppError error) : e_(std::move(error)) {}
  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }
  const AppError& error() const& {
    assert(!ok());
    return *e_;
  }
  AppError&& error() && {
    assert(!ok());
    return std::move(*e_);
  }

 private:
  std::optional<AppError> e_;
};

using Status = Result<void>;
inline Status ok() { return {}; }

// The deliberate swallows of the program all go through the two helpers below, each with the reason
// the caller can go on without the result, so a reader finds every one of them by name.

// Drops a failure on purpose.
template <class T>
void ignore_failure(const Result<T>& result, [[maybe_unused]] std::string_view reason) {
  (void)result;
}
// The value, or `fallback` when the result failed.
template <class T, class U>
T value_or_default(Result<T> result, U&& fallback, [[maybe_unused]] std::string_view reason) {
  if (!result.ok()) return T(std::forward<U>(fallback));
  return std::move(result).value();
}

}  // namespace tcg

// Evaluates a Result expression; on error returns the error from the enclosing function.
#define TCG_TRY(expr)                                           \
  do {                                                          \
    auto&& tcg_try_r_ = (expr);                                 \
    if (!tcg_try_r_.ok()) return std::move(tcg_try_r_).error(); \
  } while (0)

#define TCG_CONCAT_INNER(a, b) a##b
#define TCG_CONCAT(a, b) TCG_CONCAT_INNER(a, b)
// Declares `lhs` from the value of a Result expression, or returns its error.
#define TCG_ASSIGN(lhs, expr) TCG_ASSIGN_IMPL(TCG_CONCAT(tcg_assign_r_, __LINE__), lhs, expr)
#define TCG_ASSIGN_IMPL(tmp, lhs, expr)         \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return std::move(tmp).error(); \
  lhs = std::move(tmp).value()
