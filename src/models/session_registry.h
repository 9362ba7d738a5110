// The process-wide cache of loaded classifiers, keyed by model id, package fingerprint and
// compute preference, and the cheap package fingerprint that notices a changed package.
#ifndef QR_MODELS_SESSION_REGISTRY_H_
#define QR_MODELS_SESSION_REGISTRY_H_

#include <openssl/evp.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/app_settings.h"
#include "models/hardware.h"
#include "redactor/onnx_engine/classifier.h"
#include "redactor/onnx_engine/decode.h"
#include "redactor/onnx_engine/onnx_error.h"

namespace qr {

struct SessionCacheKey {
  std::string model_id;
  std::string fingerprint;
  ComputePreference compute_preference = ComputePreference::auto_;

  friend bool operator==(const SessionCacheKey&, const SessionCacheKey&) = default;
};

// Thread rule: every call may run from any threads at once. `mu_` guards `sessions_` and is held
// only to look up, insert or remove; a classifier loads outside it (loading takes seconds), so
// a load never holds up a batch using another model. The classifiers handed out are shared and
// stay usable after an invalidation drops them from the registry.
class ModelSessionRegistry {
 public:
  using Loader = std::function<OnnxResult<std::shared_ptr<OnnxTokenClassifier>>(
      const std::filesystem::path& folder, const ProviderPlan& plan, InferenceSettings settings)>;

  // `loader` defaults to OnnxTokenClassifier::load_with_config; tests pass a counting one.
  explicit ModelSessionRegistry(Loader loader = {});

  // The single registry of the process, created on first use and never destroyed.
  static ModelSessionRegistry& global();

  // The cached classifier for this package and preference, loading it (outside the lock) when
  // absent. Of two concurrent loads of one key the first insertion wins and both get it.
  OnnxResult<std::shared_ptr<OnnxTokenClassifier>> get_or_load_with_config(
      std::string_view model_id, const std::filesystem::path& folder, const ProviderPlan& plan,
      InferenceSettings settings);

  void invalidate_all();
  // Removes every entry of the id; gives how many.
  std::size_t invalidate_model(std::string_view model_id);

  std::size_t size() const;

 private:
  Loader loader_;
  mutable std::mutex mu_;
  // Guarded by mu_.
  std::vector<std::pair<SessionCacheKey, std::shared_ptr<OnnxTokenClassifier>>> sessions_;
};

// SHA-256 (lower-case hex) over the signatures of the model file, tokenizer.json and
// config.json, then "meta:" and the bytes of .installed.json when it can be read.
OnnxResult<std::string> compute_model_fingerprint(const std::filesystem::path& folder);

// Adds one file's signature: path, '|', size (u64 LE), modification time in nanoseconds (u128
// LE), a content sample (whole file up to 64 KiB, else its first and last 4096 bytes), ';'.
// Nothing on success; the SessionInit error otherwise.
std::optional<OnnxEngineError> hash_file_signature(EVP_MD_CTX* digest,
                                                   const std::filesystem::path& path);

}  // namespace qr

#endif  // QR_MODELS_SESSION_REGISTRY_H_
