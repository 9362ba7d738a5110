// A loaded ONNX token-classification model package, ready to find names in text.
#ifndef QR_REDACTOR_ONNX_ENGINE_CLASSIFIER_H_
#define QR_REDACTOR_ONNX_ENGINE_CLASSIFIER_H_

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.h"
#include "domain/provider_plan.h"
#include "domain/results.h"
#include "redactor/engine/classifier.h"
#include "redactor/onnx_engine/decode.h"
#include "redactor/onnx_engine/onnx_error.h"
#include "redactor/onnx_engine/ort.h"
#include "redactor/tokenizer/tokenizer.h"

namespace qr {

// The session and the provider it runs on. Guarded by the classifier's breakable mutex, which
// is also the lock inference runs under.
struct SessionState {
  std::shared_ptr<OrtSession> session;
  ExecutionProviderKind active_provider = ExecutionProviderKind::cpu;
  bool fell_back_to_cpu = false;
  std::optional<std::string> fallback_reason;
};

using OnnxBackendStatus = ClassifierBackendStatus;

// A CPU session for the model file (memory arena off, CPU-preferring device selection).
OnnxResult<std::shared_ptr<OrtSession>> build_cpu_session(const std::filesystem::path& model);

// Thread rule: after loading, every const call may run from any threads at once (the registry
// hands one classifier to every batch). Tokenising, decoding and the members other than
// `state_` are read-only; each window's inference, and a fallback to a CPU session, runs under
// the lock of `state_`, so two documents' windows take turns on the one session.
class OnnxTokenClassifier final : public TokenClassifier {
 public:
  static OnnxResult<std::shared_ptr<OnnxTokenClassifier>> load_with_config(
      const std::filesystem::path& folder, const ProviderPlan& plan, InferenceSettings settings);

  Result<std::vector<Span>> detect_result(std::string_view text,
                                          const TextSet& whitelist) const override;
  ClassifierBackendStatus backend_status() const override;

  // The same, with the typed error.
  OnnxResult<std::vector<Span>> detect(std::string_view text, const TextSet& whitelist) const;

  const std::vector<std::string>& input_names() const { return input_names_; }
  const InferenceSettings& settings() const { return settings_; }

  // Test hooks: pretend the session runs on another provider (a failed run then rebuilds a CPU
  // session), or that an operation failed while holding the state lock.
  void set_active_provider_for_test(ExecutionProviderKind provider);
  void break_state_lock_for_test() { state_.mark_broken_for_test(); }

 private:
  OnnxTokenClassifier() = default;

  std::unique_ptr<Tokenizer> tokenizer_;
  std::map<uint64_t, ParsedLabel> labels_;
  std::vector<std::string> input_names_;
  std::vector<std::string> output_names_;
  std::filesystem::path model_path_;
  InferenceSettings settings_;
  mutable Guarded<SessionState> state_;
};

}  // namespace qr

#endif  // QR_REDACTOR_ONNX_ENGINE_CLASSIFIER_H_
