// Result<T>: a value or the user-facing (Chinese) error text of the failed operation.
//
// Shaped like std::expected<T, std::string>, which libstdc++ 12 only offers to g++; the fuzzing
// build uses clang, so the project carries this small equivalent instead.
#ifndef QR_BASE_RESULT_H_
#define QR_BASE_RESULT_H_

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qr {

// The error side of a Result. Construct with Err("...") so a failure reads plainly at the return.
struct Unexpected {
  std::string message;
};

inline Unexpected Err(std::string message) { return Unexpected{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  template <class U = T,
            class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, Unexpected> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, Result>>>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}   // NOLINT
  Result(Unexpected e) : v_(std::in_place_index<1>, std::move(e.message)) {}  // NOLINT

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

  const std::string& error() const& { return std::get<1>(v_); }
  std::string&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, std::string> v_;
};

// Result<void>: success carries nothing.
template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(Unexpected e) : failed_(true), error_(std::move(e.message)) {}  // NOLINT

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  const std::string& error() const& { return error_; }
  std::string&& error() && { return std::move(error_); }

 private:
  bool failed_ = false;
  std::string error_;
};

using Status = Result<void>;

inline Status Ok() { return Status(); }

}  // namespace qr

// Early return of the error of an expression yielding a Result.
#define QR_TRY(expr)                                                          \
  do {                                                                        \
    auto&& qr_try_result_ = (expr);                                           \
    if (!qr_try_result_) return ::qr::Err(std::move(qr_try_result_).error()); \
  } while (0)

// Declares or assigns `lhs` from the value of an expression yielding a Result, or returns its
// error early:
//   QR_ASSIGN_OR_RETURN(const Token t, r.next());
//   QR_ASSIGN_OR_RETURN(count, read_count(r));  // an existing variable
// It expands to several statements, so it cannot be the sole body of an unbraced if; a `lhs`
// holding a comma outside parentheses (std::pair<A, B> p) needs an alias first.
#define QR_ASSIGN_OR_RETURN(lhs, expr) \
  QR_ASSIGN_OR_RETURN_IMPL_(QR_RESULT_CONCAT_(qr_assign_result_, __LINE__), lhs, expr)

#define QR_ASSIGN_OR_RETURN_IMPL_(result, lhs, expr)        \
  auto result = (expr);                                     \
  if (!result) return ::qr::Err(std::move(result).error()); \
  lhs = std::move(result).value()

#define QR_RESULT_CONCAT_(a, b) QR_RESULT_CONCAT_INNER_(a, b)
#define QR_RESULT_CONCAT_INNER_(a, b) a##b

#endif  // QR_BASE_RESULT_H_
