/*
 * Turns what is known of the host and the user's preference into ordered lists of inference back
 * ends, each ending in the CPU. detect_host_hardware_probe gathers the facts,
 * resolve_hardware_acceleration maps them to a result without touching the system, and
 * provider_plan and to_json pass that result on. The detected probe has gpu_available false, so
 * the GPU branches are reached just by probes that a caller fills in itself.
 */
#include "models/hardware.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/message.h"
#include "base/text.h"

namespace qr {
namespace {

// Fixed when the program is built, not asked of the running system.
constexpr std::string_view kTargetOs =
#if defined(__APPLE__)
    "macos";
#elif defined(_WIN32)
    "windows";
#else
    "linux";
#endif

constexpr std::string_view kTargetArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "x86";
#elif defined(__arm__)
        "arm";
#elif defined(__riscv) && __riscv_xlen == 64
        "riscv64";
#else
        "unknown";
#endif

}  // namespace

std::optional<std::string> cpu_name_from_cpuinfo(std::string_view cpuinfo) {
  std::size_t pos = 0;
  while (pos < cpuinfo.size()) {
    std::size_t nl = cpuinfo.find('\n', pos);
    // A last line without a newline still counts; pos then passes the end and the loop stops.
    if (nl == std::string_view::npos) nl = cpuinfo.size();
    const std::string_view line = cpuinfo.substr(pos, nl - pos);
    pos = nl + 1;
    const std::size_t colon = line.find(':');
    // The key is trimmed before the comparison because padding stands between it and the colon. An
    // empty name doesn't end the search: the next such line is tried.
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "model name") continue;
    std::string name = trim_copy(utf8_lossy(line.substr(colon + 1)));
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

HardwareProbe detect_host_hardware_probe() {
  HardwareProbe probe{std::string(kTargetOs), std::string(kTargetArch), std::nullopt, false};
  // Read anew on every batch, but only as far as the first processor's name: the kernel writes
  // the file one processor at a time, and writing it whole for every core cost most of a short
  // batch.
  const int fd = ::open("/proc/cpuinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return probe;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // At the end of the file, or on a read error, the text so far is parsed whole, including a
      // last line without a newline.
      probe.gpu_name = cpu_name_from_cpuinfo(text);
      break;
    }
    text.append(chunk, static_cast<std::size_t>(got));
    // Complete lines so far; a later name only counts when no earlier one is found.
    const std::size_t complete = text.rfind('\n');
    // A chunk may end in the middle of the name, and parsing that line now would return a cut-off
    // name.
    if (complete == std::string::npos) continue;
    if (auto name = cpu_name_from_cpuinfo(std::string_view(text).substr(0, complete + 1))) {
      probe.gpu_name = std::move(name);
      break;
    }
  }
  ::close(fd);
  return probe;
}

HardwareAccelerationInfo resolve_hardware_acceleration(ComputePreference pref,
                                                       const HardwareProbe& probe) {
  using K = ExecutionProviderKind;
  HardwareAccelerationInfo info;
  info.os = probe.os;
  info.arch = probe.arch;
  info.gpuName = probe.gpu_name;
  info.computePreference = pref;
  // Tested first, so the preference overrides a usable GPU, while gpuAvailable still tells what
  // the probe found.
  if (pref == ComputePreference::cpu_only) {
    info.gpuAvailable = probe.gpu_available;
    info.onnxProviderChain = {K::cpu};
    info.ggufProviderChain = {K::cpu};
    info.activeSummary = "仅 CPU 模式（已禁用 GPU 加速）";
  } else if (probe.gpu_available && probe.os == "windows") {
    info.gpuAvailable = true;
    info.onnxProviderChain = {K::directml, K::cpu};
    info.ggufProviderChain = {K::directml, K::cpu};
    info.activeSummary =
        message("{} · DirectML 优先（自动回退 CPU）", probe.gpu_name.value_or("DirectML GPU"));
  } else if (probe.gpu_available && probe.os == "macos") {
    info.gpuAvailable = true;
    info.onnxProviderChain = {K::coreml, K::cpu};
    info.ggufProviderChain = {K::metal, K::cpu};
    info.activeSummary = message("{} · Metal / CoreML 优先（自动回退 CPU）",
                                 probe.gpu_name.value_or("Apple Silicon"));
  } else {
    // Other systems land here even with gpu_available set, and get the CPU alone.
    info.gpuAvailable = probe.gpu_available;
    info.onnxProviderChain = {K::cpu};
    info.ggufProviderChain = {K::cpu};
    info.activeSummary = "未检测到可用 GPU 加速后端，已自动回退 CPU";
  }
  return info;
}

HardwareAccelerationInfo detect_hardware_acceleration(ComputePreference pref) {
  return resolve_hardware_acceleration(pref, detect_host_hardware_probe());
}

ProviderPlan provider_plan(const HardwareAccelerationInfo& info) {
  return ProviderPlan{info.onnxProviderChain, info.ggufProviderChain, info.computePreference};
}

std::string to_json(const HardwareAccelerationInfo& info) {
  auto chain = [](const std::vector<ExecutionProviderKind>& kinds) {
    // Made an array explicitly, so an empty chain is written as [] and not as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto k : kinds) list.push_back(std::string(json_name(k)));
    return list;
  };
  nlohmann::ordered_json j;
  j["os"] = info.os;
  j["arch"] = info.arch;
  j["gpuAvailable"] = info.gpuAvailable;
  j["gpuName"] = info.gpuName ? nlohmann::ordered_json(*info.gpuName) : nullptr;
  j["computePreference"] = std::string(json_name(info.computePreference));
  j["onnxProviderChain"] = chain(info.onnxProviderChain);
  j["ggufProviderChain"] = chain(info.ggufProviderChain);
  j["activeSummary"] = info.activeSummary;
  // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would
  // throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qr
