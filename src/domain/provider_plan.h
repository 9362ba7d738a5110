// The inference back ends one batch tries, in order: chosen by the redact-batch command for this
// machine and the user's compute preference, and followed by the classifier loader, which falls
// back along the chain. A plain record, so the engine's loader needs nothing of the host probe.
#ifndef QR_DOMAIN_PROVIDER_PLAN_H_
#define QR_DOMAIN_PROVIDER_PLAN_H_

#include <vector>

#include "domain/app_settings.h"
#include "domain/results.h"

namespace qr {

struct ProviderPlan {
  std::vector<ExecutionProviderKind> onnx_chain;
  std::vector<ExecutionProviderKind> gguf_chain;
  ComputePreference compute_preference = ComputePreference::auto_;
};

}  // namespace qr

#endif  // QR_DOMAIN_PROVIDER_PLAN_H_
