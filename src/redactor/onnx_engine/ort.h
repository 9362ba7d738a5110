// The thin layer over ONNX Runtime's C API: the API table, the process-wide environment,
// owning handles and status texts. Nothing here registers custom operators or runtime
// extensions, so a downloaded model stays data and never becomes code.
#ifndef QR_REDACTOR_ONNX_ENGINE_ORT_H_
#define QR_REDACTOR_ONNX_ENGINE_ORT_H_

#include <onnxruntime_c_api.h>

#include <memory>
#include <string>

#include "base/result.h"

namespace qr {

// The API table of the linked runtime, or null when it does not serve our header's version.
const OrtApi* ort_api();

// The environment, created once per process (name "orvane-redaction", ORT_LOG sets the least
// severity, every log line discarded) and never released. A creation failure is kept as text and
// returned on every later call.
Result<OrtEnv*> get_ort_environment();

// What a failed call's code means, in Chinese with the code: "模型文件已损坏或不是 ONNX 模型
// （ONNX Runtime 错误码 7）". Releases the status. Empty for success.
std::string take_status(OrtStatus* status);

struct OrtReleaser {
  void operator()(OrtSession* p) const { ort_api()->ReleaseSession(p); }
  void operator()(OrtSessionOptions* p) const { ort_api()->ReleaseSessionOptions(p); }
  void operator()(OrtValue* p) const { ort_api()->ReleaseValue(p); }
  void operator()(OrtMemoryInfo* p) const { ort_api()->ReleaseMemoryInfo(p); }
  void operator()(OrtTensorTypeAndShapeInfo* p) const {
    ort_api()->ReleaseTensorTypeAndShapeInfo(p);
  }
};

template <class T>
using OrtPtr = std::unique_ptr<T, OrtReleaser>;

}  // namespace qr

#endif  // QR_REDACTOR_ONNX_ENGINE_ORT_H_
