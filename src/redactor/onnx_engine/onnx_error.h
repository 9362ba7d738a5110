// The error of the whole ONNX layer: loading, inference and the session registry.
#ifndef QR_REDACTOR_ONNX_ENGINE_ONNX_ERROR_H_
#define QR_REDACTOR_ONNX_ENGINE_ONNX_ERROR_H_

#include <string>
#include <utility>
#include <variant>

namespace qr {

enum class OnnxErrorKind { MissingFile, InvalidConfig, TokenizerLoad, SessionInit, Inference };

struct OnnxEngineError {
  OnnxErrorKind kind;
  std::string detail;  // MissingFile: the missing item's name
  std::string folder;  // MissingFile only: the package folder

  // The user-facing text, e.g. "ONNX 模型推理失败：…".
  std::string display() const;
};

inline OnnxEngineError missing_file(std::string folder, std::string item) {
  return {OnnxErrorKind::MissingFile, std::move(item), std::move(folder)};
}
inline OnnxEngineError invalid_config(std::string d) {
  return {OnnxErrorKind::InvalidConfig, std::move(d), {}};
}
inline OnnxEngineError tokenizer_load(std::string d) {
  return {OnnxErrorKind::TokenizerLoad, std::move(d), {}};
}
inline OnnxEngineError session_init(std::string d) {
  return {OnnxErrorKind::SessionInit, std::move(d), {}};
}
inline OnnxEngineError inference_error(std::string d) {
  return {OnnxErrorKind::Inference, std::move(d), {}};
}

// A value or an OnnxEngineError.
template <class T>
class [[nodiscard]] OnnxResult {
 public:
  OnnxResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}        // NOLINT
  OnnxResult(OnnxEngineError e) : v_(std::in_place_index<1>, std::move(e)) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const OnnxEngineError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, OnnxEngineError> v_;
};

}  // namespace qr

#endif  // QR_REDACTOR_ONNX_ENGINE_ONNX_ERROR_H_
