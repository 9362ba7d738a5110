// Result<T>: a value or the user-facing (Chinese) error text of the failed operation, with a kind
// where callers must tell failures apart.
//
// Shaped like std::expected<T, std::string>, which libstdc++ 12 only offers to g++; the fuzzing
// build uses clang, so the project carries this small equivalent instead.
#ifndef QR_BASE_RESULT_H_
#define QR_BASE_RESULT_H_

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qr {

// What a caller may need to tell apart about a failure beyond its text. A kind is added only
// where some caller acts on it; everything else is `failed`.
enum class ErrorKind : std::uint8_t {
  failed,
  // Stopped because the user asked (a cancelled download): reported as cancelled, not as an error.
  cancelled,
};

// The error side of a Result. Construct with Err("...") (or ErrCancelled) so a failure reads
// plainly at the return.
struct Unexpected {
  std::string message;
  ErrorKind kind = ErrorKind::failed;
};

inline Unexpected Err(std::string message) { return Unexpected{std::move(message)}; }
inline Unexpected ErrCancelled(std::string message) {
  return Unexpected{std::move(message), ErrorKind::cancelled};
}

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  template <class U = T,
            class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, Unexpected> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, Result>>>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT
  Result(Unexpected e) : v_(std::in_place_index<1>, std::move(e)) {}         // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  const std::string& error() const& { return std::get<1>(v_).message; }
  std::string&& error() && { return std::move(std::get<1>(v_).message); }
  ErrorKind error_kind() const { return std::get<1>(v_).kind; }
  bool cancelled() const { return !has_value() && error_kind() == ErrorKind::cancelled; }
  // The whole error, text and kind, to pass on unchanged.
  Unexpected failure() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Unexpected> v_;
};

// Result<void>: success carries nothing.
template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(Unexpected e) : failed_(true), error_(std::move(e)) {}  // NOLINT

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  const std::string& error() const& { return error_.message; }
  std::string&& error() && { return std::move(error_.message); }
  ErrorKind error_kind() const { return error_.kind; }
  bool cancelled() const { return failed_ && error_.kind == ErrorKind::cancelled; }
  Unexpected failure() && { return std::move(error_); }

 private:
  bool failed_ = false;
  Unexpected error_;
};

using Status = Result<void>;

inline Status Ok() { return Status(); }

}  // namespace qr

namespace qr::detail {
// The error of a failed result for an early return: a Result's whole error (its kind kept), the
// text of anything else with an error() (a reader's result).
template <class T>
Unexpected failure_of(Result<T>&& r) {
  return std::move(r).failure();
}
template <class R>
Unexpected failure_of(R&& r) {
  return Err(std::string(std::forward<R>(r).error()));
}
}  // namespace qr::detail

// Early return of the error of an expression yielding a Result.
#define QR_TRY(expr)                                                                 \
  do {                                                                               \
    auto&& qr_try_result_ = (expr);                                                  \
    if (!qr_try_result_) return ::qr::detail::failure_of(std::move(qr_try_result_)); \
  } while (0)

// Declares or assigns `lhs` from the value of an expression yielding a Result, or returns its
// error early:
//   QR_ASSIGN_OR_RETURN(const Token t, r.next());
//   QR_ASSIGN_OR_RETURN(count, read_count(r));  // an existing variable
// It expands to several statements, so it cannot be the sole body of an unbraced if; a `lhs`
// holding a comma outside parentheses (std::pair<A, B> p) needs an alias first.
#define QR_ASSIGN_OR_RETURN(lhs, expr) \
  QR_ASSIGN_OR_RETURN_IMPL_(QR_RESULT_CONCAT_(qr_assign_result_, __LINE__), lhs, expr)

#define QR_ASSIGN_OR_RETURN_IMPL_(result, lhs, expr)               \
  auto result = (expr);                                            \
  if (!result) return ::qr::detail::failure_of(std::move(result)); \
  lhs = std::move(result).value()

#define QR_RESULT_CONCAT_(a, b) QR_RESULT_CONCAT_INNER_(a, b)
#define QR_RESULT_CONCAT_INNER_(a, b) a##b

#endif  // QR_BASE_RESULT_H_
