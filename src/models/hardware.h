// Which inference back ends to try on this machine, and the one-line summary the page shows.
#ifndef QR_MODELS_HARDWARE_H_
#define QR_MODELS_HARDWARE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_settings.h"
#include "domain/provider_plan.h"
#include "domain/results.h"

namespace qr {

struct HardwareProbe {
  std::string os;    // build target: "linux", "macos", "windows"
  std::string arch;  // build target: "x86_64", "aarch64", …
  std::optional<std::string> gpu_name;
  bool gpu_available = false;
};

// The reply of the hardware-info command; `to_json` writes its keys in this order.
struct HardwareAccelerationInfo {
  std::string os;
  std::string arch;
  bool gpuAvailable = false;
  std::optional<std::string> gpuName;
  ComputePreference computePreference = ComputePreference::auto_;
  std::vector<ExecutionProviderKind> onnxProviderChain;
  std::vector<ExecutionProviderKind> ggufProviderChain;
  std::string activeSummary;

  friend bool operator==(const HardwareAccelerationInfo&,
                         const HardwareAccelerationInfo&) = default;
};

// Looks at this machine. On Linux the name is the processor's "model name" from /proc/cpuinfo
// and no GPU back end is offered (CoreML and DirectML do not exist here).
HardwareProbe detect_host_hardware_probe();

// The processor name in the text of /proc/cpuinfo: the first "model name" line, trimmed.
std::optional<std::string> cpu_name_from_cpuinfo(std::string_view cpuinfo);

HardwareAccelerationInfo resolve_hardware_acceleration(ComputePreference pref,
                                                       const HardwareProbe& probe);
HardwareAccelerationInfo detect_hardware_acceleration(ComputePreference pref);

ProviderPlan provider_plan(const HardwareAccelerationInfo& info);

// One compact JSON object, keys in declaration order, `gpuName` null when absent.
std::string to_json(const HardwareAccelerationInfo& info);

}  // namespace qr

#endif  // QR_MODELS_HARDWARE_H_
