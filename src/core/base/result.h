#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <arrow/result.h>
#include <arrow/status.h>

#include "core/base/error.h"
#include "core/base/internal_fault.h"

namespace quivel {

/// A value or the WNError that prevented it. Reading the value of an error (or the error of a
/// value) is a broken invariant and throws InternalFault.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(WNError error) : state_(std::in_place_index<1>, std::move(error)) {}
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, WNError> && !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}

  bool ok() const { return state_.index() == 0; }

  T& value() & { return std::get<0>(checked_value()); }
  const T& value() const& { return std::get<0>(const_cast<Result*>(this)->checked_value()); }
  T&& value() && { return std::get<0>(std::move(checked_value())); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const WNError& error() const& { return std::get<1>(const_cast<Result*>(this)->checked_error()); }
  WNError&& error() && { return std::get<1>(std::move(checked_error())); }

  /// The value of an operation that cannot fail on valid data; an error is an internal fault
  /// whose text names `what` and the error's debug form.
  T expect(std::string_view what) && {
    if (!ok()) throw InternalFault(std::string(what) + ": " + std::get<1>(state_).debug_text());
    return std::get<0>(std::move(state_));
  }

 private:
  std::variant<T, WNError>& checked_value() {
    QV_CHECK(ok(), "value of a failed result");
    return state_;
  }
  std::variant<T, WNError>& checked_error() {
    QV_CHECK(!ok(), "error of a successful result");
    return state_;
  }

  std::variant<T, WNError> state_;
};

/// Success without a value, or a WNError.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(WNError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  const WNError& error() const& {
    QV_CHECK(!ok(), "error of a successful result");
    return *error_;
  }
  WNError&& error() && {
    QV_CHECK(!ok(), "error of a successful result");
    return std::move(*error_);
  }
  void expect(std::string_view what) && {
    if (!ok()) throw InternalFault(std::string(what) + ": " + error_->debug_text());
  }

 private:
  std::optional<WNError> error_;
};

namespace internal {

inline bool is_ok(const arrow::Status& status) { return status.ok(); }
template <class T>
bool is_ok(const arrow::Result<T>& result) { return result.ok(); }
template <class T>
bool is_ok(const Result<T>& result) { return result.ok(); }

inline WNError take_error(const arrow::Status& status) { return WNError::from_arrow(status); }
template <class T>
WNError take_error(const arrow::Result<T>& result) { return WNError::from_arrow(result.status()); }
template <class T>
WNError take_error(Result<T>&& result) { return std::move(result).error(); }

template <class T>
T take_value(arrow::Result<T>&& result) { return std::move(result).ValueUnsafe(); }
template <class T>
T take_value(Result<T>&& result) { return std::move(result).value(); }

}  // namespace internal
}  // namespace quivel

#define QV_CONCAT_IMPL(a, b) a##b
#define QV_CONCAT(a, b) QV_CONCAT_IMPL(a, b)

/// Returns the error of a failed Result, arrow::Status or arrow::Result from the enclosing function.
#define QV_TRY(expr)                                                           \
  do {                                                                         \
    auto&& qv_try_result_ = (expr);                                            \
    if (!::quivel::internal::is_ok(qv_try_result_))                            \
      return ::quivel::internal::take_error(std::move(qv_try_result_));        \
  } while (0)

/// `QV_ASSIGN_OR_RETURN(auto ids, id_string_array(batch));` binds the value or returns the error.
#define QV_ASSIGN_OR_RETURN(lhs, expr) \
  QV_ASSIGN_OR_RETURN_IMPL(QV_CONCAT(qv_result_, __LINE__), lhs, expr)
#define QV_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr)                   \
  auto tmp = (expr);                                               \
  if (!::quivel::internal::is_ok(tmp))                             \
    return ::quivel::internal::take_error(std::move(tmp));         \
  lhs = ::quivel::internal::take_value(std::move(tmp))
