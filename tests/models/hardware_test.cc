/*
 * Checks how a compute preference and a hardware probe become provider chains, a summary, a
 * provider plan and JSON text, and how a processor name is read out of cpuinfo text. The first
 * tests pass in made-up probes and text, so their results do not depend on the machine. The last
 * two run the real host probe and need a Linux host to pass.
 */
#include "models/hardware.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qr {
namespace {

using K = ExecutionProviderKind;
using P = ComputePreference;

TEST(HardwareTest, ResolveTable) {
  struct Case {
    P pref;
    HardwareProbe probe;
    bool gpu_available;
    std::vector<K> onnx;
    std::vector<K> gguf;
    const char* summary;
  };
  // The first row shows that cpu_only overrides a usable GPU: gpuAvailable stays true while both
  // chains shrink to cpu. On macOS the chains differ, coreml for ONNX and metal for GGUF. The last
  // row spells the system "MacOS" and falls through to the CPU result, so the match is
  // case-sensitive.
  const Case cases[] = {
      {P::cpu_only,
       {"macos", "aarch64", "Apple M3", true},
       true,
       {K::cpu},
       {K::cpu},
       "仅 CPU 模式（已禁用 GPU 加速）"},
      {P::auto_,
       {"windows", "x86_64", "RTX", true},
       true,
       {K::directml, K::cpu},
       {K::directml, K::cpu},
       "RTX · DirectML 优先（自动回退 CPU）"},
      {P::auto_,
       {"windows", "x86_64", std::nullopt, true},
       true,
       {K::directml, K::cpu},
       {K::directml, K::cpu},
       "DirectML GPU · DirectML 优先（自动回退 CPU）"},
      {P::auto_,
       {"macos", "aarch64", "Apple M3", true},
       true,
       {K::coreml, K::cpu},
       {K::metal, K::cpu},
       "Apple M3 · Metal / CoreML 优先（自动回退 CPU）"},
      {P::auto_,
       {"macos", "aarch64", std::nullopt, true},
       true,
       {K::coreml, K::cpu},
       {K::metal, K::cpu},
       "Apple Silicon · Metal / CoreML 优先（自动回退 CPU）"},
      // A GPU on any other system: the last row, while still reporting the GPU.
      {P::auto_,
       {"linux", "aarch64", "Mali", true},
       true,
       {K::cpu},
       {K::cpu},
       "未检测到可用 GPU 加速后端，已自动回退 CPU"},
      {P::auto_,
       {"linux", "x86_64", "Intel(R) Xeon(R)", false},
       false,
       {K::cpu},
       {K::cpu},
       "未检测到可用 GPU 加速后端，已自动回退 CPU"},
      {P::auto_,
       {"MacOS", "aarch64", "x", true},
       true,
       {K::cpu},
       {K::cpu},
       "未检测到可用 GPU 加速后端，已自动回退 CPU"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    const auto info = resolve_hardware_acceleration(c.pref, c.probe);
    EXPECT_EQ(info.os, c.probe.os);
    EXPECT_EQ(info.arch, c.probe.arch);
    // An absent name stays absent here; the substitute, such as "Apple Silicon", appears in the
    // summary only.
    EXPECT_EQ(info.gpuName, c.probe.gpu_name);
    EXPECT_EQ(info.gpuAvailable, c.gpu_available);
    EXPECT_EQ(info.computePreference, c.pref);
    EXPECT_EQ(info.onnxProviderChain, c.onnx);
    EXPECT_EQ(info.ggufProviderChain, c.gguf);
    EXPECT_EQ(info.activeSummary, c.summary);
    const auto plan = provider_plan(info);
    EXPECT_EQ(plan.onnx_chain, c.onnx);
    EXPECT_EQ(plan.compute_preference, c.pref);
  }
}

TEST(HardwareTest, JsonKeepsKeyOrderAndNullName) {
  const auto info = resolve_hardware_acceleration(
      P::auto_, HardwareProbe{"macos", "aarch64", std::nullopt, true});
  // The text is compared whole, which pins the key order and the lack of spaces, and a missing
  // name must print as null rather than drop its key.
  EXPECT_EQ(to_json(info),
            R"({"os":"macos","arch":"aarch64","gpuAvailable":true,"gpuName":null,)"
            R"("computePreference":"auto","onnxProviderChain":["coreml","cpu"],)"
            R"("ggufProviderChain":["metal","cpu"],)"
            R"("activeSummary":"Apple Silicon · Metal / CoreML 优先（自动回退 CPU）"})");
  const auto cpu = resolve_hardware_acceleration(
      P::cpu_only, HardwareProbe{"linux", "x86_64", "Xeon \"8\"", false});
  // Inside the raw string the backslashes are literal, so the quotes in the name must come out
  // JSON-escaped, while the Chinese summary stays plain UTF-8.
  EXPECT_EQ(to_json(cpu),
            R"({"os":"linux","arch":"x86_64","gpuAvailable":false,"gpuName":"Xeon \"8\"",)"
            R"("computePreference":"cpu_only","onnxProviderChain":["cpu"],)"
            R"("ggufProviderChain":["cpu"],"activeSummary":"仅 CPU 模式（已禁用 GPU 加速）"})");
}

TEST(HardwareTest, CpuNameFromCpuinfo) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
  };
  // The first "model name" line with a non-blank value wins, trimmed at both ends, whether a tab
  // or a space precedes the colon. In the last row the lone byte C3 begins a UTF-8 sequence that
  // never completes, so it becomes U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
       "processor\t: 1\nmodel name\t: other\n",
       "Intel(R) Xeon(R) CPU @ 2.20GHz"},
      {"model name\t:   \nmodel name : AMD EPYC 7B13  \n", "AMD EPYC 7B13"},
      {"processor\t: 0\nBogoMIPS\t: 50.00\n", std::nullopt},
      {"", std::nullopt},
      {"model name\t: Caf\xC3\n", "Caf\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(cpu_name_from_cpuinfo(c.text), c.name) << c.text;
}

TEST(HardwareTest, HostProbeNamesTheProcessorAsTheWholeFileDoes) {
  std::ifstream in("/proc/cpuinfo");
  std::stringstream whole;
  // If the file cannot be opened, nothing is copied and the expected name is that of empty text,
  // nullopt.
  whole << in.rdbuf();
  EXPECT_EQ(detect_host_hardware_probe().gpu_name, cpu_name_from_cpuinfo(whole.str()));
}

TEST(HardwareTest, HostProbeOnLinuxOffersOnlyCpu) {
  const auto info = detect_hardware_acceleration(P::auto_);
  EXPECT_EQ(info.os, "linux");
  EXPECT_FALSE(info.gpuAvailable);
  EXPECT_EQ(info.onnxProviderChain, std::vector<K>{K::cpu});
  EXPECT_EQ(info.activeSummary, "未检测到可用 GPU 加速后端，已自动回退 CPU");
}

}  // namespace
}  // namespace qr
