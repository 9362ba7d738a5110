/*
 * Creates the process's one ONNX Runtime environment and turns failed API calls into text. Both
 * rest on the function table from ort_api. A status passed to take_status is consumed there, so
 * the caller must not use it again. The outcome of creating the environment, handle or error, is
 * settled on the first request and reused by later ones.
 */
#include "redactor/onnx_engine/ort.h"

#include <cstdlib>
#include <string_view>

#include "base/message.h"

namespace qr {
namespace {

// The system writes no log: ONNX Runtime's own messages are filtered by ORT_LOG and dropped.
void discard_log(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) {}

// The match is exact and lower-case: an unset variable, "Warning" or any other value falls back to
// ERROR.
OrtLoggingLevel level_from_env() {
  const char* v = std::getenv("ORT_LOG");
  const std::string_view s = v ? v : "";
  if (s == "verbose") return ORT_LOGGING_LEVEL_VERBOSE;
  if (s == "info") return ORT_LOGGING_LEVEL_INFO;
  if (s == "warning") return ORT_LOGGING_LEVEL_WARNING;
  if (s == "fatal") return ORT_LOGGING_LEVEL_FATAL;
  return ORT_LOGGING_LEVEL_ERROR;
}

// Filled once by get_ort_environment: env on success, error on failure; a null env marks the
// failure.
struct EnvCell {
  OrtEnv* env = nullptr;
  std::string error;
};

std::string_view ort_cause(OrtErrorCode code) {
  switch (code) {
    case ORT_INVALID_ARGUMENT:
      return "参数无效";
    case ORT_NO_SUCHFILE:
      return "文件不存在";
    case ORT_NO_MODEL:
      return "没有可用的模型";
    case ORT_ENGINE_ERROR:
      return "计算后端出错";
    case ORT_RUNTIME_EXCEPTION:
      return "运行时发生异常";
    case ORT_INVALID_PROTOBUF:
      return "模型文件已损坏或不是 ONNX 模型";
    case ORT_MODEL_LOADED:
      return "会话状态不允许此操作";
    case ORT_NOT_IMPLEMENTED:
      return "此版本的 ONNX Runtime 不支持模型所需的功能";
    case ORT_INVALID_GRAPH:
      return "模型的计算图无效";
    case ORT_EP_FAIL:
      return "计算后端报告失败";
    case ORT_MODEL_LOAD_CANCELED:
      return "模型加载已取消";
    case ORT_MODEL_REQUIRES_COMPILATION:
      return "模型需要计算后端先行编译";
    case ORT_NOT_FOUND:
      return "找不到所需的资源";
    default:
      return "ONNX Runtime 报告失败";
  }
}

}  // namespace

const OrtApi* ort_api() {
  static const OrtApi* api = OrtGetApiBase()->GetApi(ORT_API_VERSION);
  return api;
}

std::string take_status(OrtStatus* status) {
  if (!status) return {};
  // The runtime's own message is English; the user reads the kind of failure and its code.
  const OrtErrorCode code = ort_api()->GetErrorCode(status);
  // Frees the status, so the code has to be read before this.
  ort_api()->ReleaseStatus(status);
  return message("{}（ONNX Runtime 错误码 {}）", ort_cause(code), static_cast<int>(code));
}

Result<OrtEnv*> get_ort_environment() {
  // Leaked on purpose: sessions may outlive static destruction at exit.
  static const EnvCell* cell = [] {
    auto* c = new EnvCell;
    const OrtApi* api = ort_api();
    // Without the table, both the create call and take_status would go through a null pointer, so
    // this comes first.
    if (!api) {
      c->error = "ONNX Runtime 版本不兼容";
      return c;
    }
    OrtEnv* env = nullptr;
    std::string err = take_status(api->CreateEnvWithCustomLogger(
        discard_log, nullptr, level_from_env(), "orvane-redaction", &env));
    // The text of a failure always holds the error code, so empty means success.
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
