// `config.json` of a model package: only the label map `id2label` is read.
#ifndef QR_REDACTOR_ONNX_ENGINE_MODEL_CONFIG_H_
#define QR_REDACTOR_ONNX_ENGINE_MODEL_CONFIG_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "redactor/onnx_engine/onnx_error.h"

namespace qr {

// The label map as written: keys and labels in file order.
struct LabelMap {
  std::vector<std::pair<std::string, std::string>> entries;
};

struct HfTokenClassificationConfig {
  // Absent when the key is missing or null.
  std::optional<LabelMap> id2label;
};

// Parses the JSON text by the shared JSON rules; the error is the JSON reader's message (the
// caller frames it). Other keys are skipped; a repeated `id2label` fails.
Result<HfTokenClassificationConfig> parse_token_classification_config(std::string_view text);

// The standard unsigned decimal parse: an optional "+", then digits only, no overflow. The
// error is the parser's reason text.
Result<uint64_t> parse_label_index(std::string_view key);

// Steps 2 to 5 of loading: read, parse and convert the label map. Errors are InvalidConfig.
// When two keys denote the same index ("1" and "+1"), the later one in the file wins.
OnnxResult<std::map<uint64_t, std::string>> load_id2label(const std::string& path);

}  // namespace qr

#endif  // QR_REDACTOR_ONNX_ENGINE_MODEL_CONFIG_H_
