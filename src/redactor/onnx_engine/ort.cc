#include "redactor/onnx_engine/ort.h"

#include <cstdlib>
#include <string_view>

namespace qr {
namespace {

// The system writes no log: ONNX Runtime's own messages are filtered by ORT_LOG and dropped.
void discard_log(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) {}

OrtLoggingLevel level_from_env() {
  const char* v = std::getenv("ORT_LOG");
  const std::string_view s = v ? v : "";
  if (s == "verbose") return ORT_LOGGING_LEVEL_VERBOSE;
  if (s == "info") return ORT_LOGGING_LEVEL_INFO;
  if (s == "warning") return ORT_LOGGING_LEVEL_WARNING;
  if (s == "fatal") return ORT_LOGGING_LEVEL_FATAL;
  return ORT_LOGGING_LEVEL_ERROR;
}

struct EnvCell {
  OrtEnv* env = nullptr;
  std::string error;
};

}  // namespace

const OrtApi* ort_api() {
  static const OrtApi* api = OrtGetApiBase()->GetApi(ORT_API_VERSION);
  return api;
}

std::string take_status(OrtStatus* status) {
  if (!status) return {};
  std::string text = ort_api()->GetErrorMessage(status);
  ort_api()->ReleaseStatus(status);
  return text;
}

Result<OrtEnv*> get_ort_environment() {
  // Leaked on purpose: sessions may outlive static destruction at exit.
  static const EnvCell* cell = [] {
    auto* c = new EnvCell;
    const OrtApi* api = ort_api();
    if (!api) {
      c->error = "ONNX Runtime 版本不兼容";
      return c;
    }
    OrtEnv* env = nullptr;
    std::string err = take_status(api->CreateEnvWithCustomLogger(
        discard_log, nullptr, level_from_env(), "orvane-redaction", &env));
    if (!err.empty()) {
      c->error = std::move(err);
    } else {
      c->env = env;
    }
    return c;
  }();
  if (!cell->env) return Err(cell->error);
  return cell->env;
}

}  // namespace qr
