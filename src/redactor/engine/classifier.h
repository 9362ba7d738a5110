// What the redaction pipeline needs of a loaded named-entity model. The ONNX token classifier
// implements it; tests plug in fakes. Keeping the pipeline on this interface means the engine
// builds and runs without any inference runtime linked in.
#ifndef QR_REDACTOR_ENGINE_CLASSIFIER_H_
#define QR_REDACTOR_ENGINE_CLASSIFIER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/text_set.h"
#include "domain/category.h"
#include "domain/results.h"

namespace qr {

// The hardware back end a classifier's session runs on right now.
struct ClassifierBackendStatus {
  ExecutionProviderKind active_provider;
  bool fell_back_to_cpu = false;
  std::optional<std::string> fallback_reason;
};

class TokenClassifier {
 public:
  virtual ~TokenClassifier() = default;

  // Person, organisation, place and project names in `text`: spans with source `model` and a
  // confidence, `text` equal to the document's bytes in [start, end), ascending by `start`,
  // none of them whitelisted. On failure the error is the display text of the engine error
  // (for example "ONNX 模型推理失败：…"); the pipeline shows it inside its warning.
  // May be called from several threads at once; implementations serialise on their own lock.
  virtual Result<std::vector<Span>> detect_result(std::string_view text,
                                                  const TextSet& whitelist) const = 0;

  virtual ClassifierBackendStatus backend_status() const = 0;
};

// One model the model layer has loaded for a batch: its catalogue row's id and display name,
// and the shared classifier (the session cache owns it too).
struct LoadedModel {
  std::string id;
  std::string name;
  std::shared_ptr<const TokenClassifier> classifier;
};

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_CLASSIFIER_H_
