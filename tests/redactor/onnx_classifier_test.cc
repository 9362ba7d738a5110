/*
 * Runs OnnxTokenClassifier on model packages from the test data directory, from loading through
 * detection to the reported backend status. Each package variant is picked by directory name and
 * either works or fails at a particular stage, so a test can tell a load error from a run error.
 * Most tests go through load() with a CPU plan, then call detect_result, and the fallback tests
 * read backend_status afterwards to see which provider ended up active and why. Error texts are
 * part of what is checked, often by prefix where a variable detail follows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "redactor/onnx_engine/classifier.h"
#include "redactor/onnx_engine/ort.h"

namespace qr {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using K = ExecutionProviderKind;

// QR_TEST_DATA_DIR has to be defined as a string when the test is compiled.
std::string package(const std::string& name) {
  return std::string(QR_TEST_DATA_DIR) + "/redactor/onnx/" + name;
}

ProviderPlan cpu_plan() { return ProviderPlan{{K::cpu}, {K::cpu}, ComputePreference::auto_}; }

// A failed load is recorded with its message but does not stop the test; the caller gets null and
// must assert on it before use.
std::shared_ptr<OnnxTokenClassifier> load(const std::string& name,
                                          const ProviderPlan& plan = cpu_plan()) {
  auto c = OnnxTokenClassifier::load_with_config(package(name), plan, InferenceSettings{});
  EXPECT_TRUE(c) << (c ? "" : c.error().display());
  return c ? *c : nullptr;
}

TEST(OnnxClassifierTest, FindsPersonAndOrganisationEndToEnd) {
  // The three packages must give identical spans, so a difference between them points to how the
  // model's inputs or outputs are handled.
  for (const char* variant : {"full", "two_inputs", "no_logits_name"}) {
    SCOPED_TRACE(variant);
    auto c = load(variant);
    ASSERT_TRUE(c);
    const std::string text = "联系人：王某某，北京甲公司。";
    auto spans = c->detect_result(text, {});
    ASSERT_TRUE(spans) << spans.error();
    // Starts are UTF-8 byte offsets. Each character here takes 3 bytes: the four before the name
    // put it at 12, the name and comma take 12 more, so 北 is at 24, 京 at 27 and 甲公司 at 30.
    std::vector<std::tuple<std::string, EntityCategory, uint64_t>> got;
    for (const auto& s : *spans) {
      got.emplace_back(s.text, s.category, s.start);
      EXPECT_EQ(s.source, MatchSource::model);
      ASSERT_TRUE(s.confidence);
      EXPECT_GT(*s.confidence, 0.99f);
      EXPECT_EQ(text.substr(s.start, s.end - s.start), s.text);
    }
    EXPECT_EQ(got, (std::vector<std::tuple<std::string, EntityCategory, uint64_t>>{
                       {"王某某", EntityCategory::person, 12},
                       {"北", EntityCategory::address, 24},
                       {"京", EntityCategory::address, 27},
                       {"甲公司", EntityCategory::org, 30}}));
  }
}

TEST(OnnxClassifierTest, WhitelistAndEmptyText) {
  auto c = load("full");
  ASSERT_TRUE(c);
  // Both names are recognisable to the model, but the whitelisted one must be missing from the
  // result.
  auto spans = c->detect_result("王某某在甲公司", TextSet{"甲公司"});
  ASSERT_TRUE(spans);
  ASSERT_EQ(spans->size(), 1u);
  EXPECT_EQ((*spans)[0].text, "王某某");
  // An empty text never touches the session, even a broken one.
  c->break_state_lock_for_test();
  auto empty = c->detect_result("", {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The same classifier fails as soon as there is text to run. The checks that need a working
  // session therefore come before the lock is broken.
  auto broken = c->detect_result("王某某", {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "ONNX 模型推理失败：推理会话锁已损坏");
  // The status can still be read with the lock broken: it reports the CPU, flagged as a fallback,
  // with the lock as the reason.
  const auto status = c->backend_status();
  EXPECT_EQ(status.active_provider, K::cpu);
  EXPECT_TRUE(status.fell_back_to_cpu);
  EXPECT_EQ(status.fallback_reason, "推理会话状态锁异常");
}

TEST(OnnxClassifierTest, LongTextsAreWindowedWithoutDuplicates) {
  auto c = load("full");
  ASSERT_TRUE(c);
  std::string text;
  // One line is 43 bytes and holds four spans, as in the first test, so 200 lines must give
  // exactly 800. A span reported by two windows would raise the count, and one lost at a window's
  // edge would lower it.
  for (int i = 0; i < 200; ++i) text += "联系人：王某某，北京甲公司。\n";
  auto spans = c->detect_result(text, {});
  ASSERT_TRUE(spans) << spans.error();
  EXPECT_EQ(spans->size(), 800u);
  for (std::size_t i = 1; i < spans->size(); ++i) {
    // Also proves that the spans come back in text order and never overlap, even across windows.
    EXPECT_LE((*spans)[i - 1].end, (*spans)[i].start);
  }
}

TEST(OnnxClassifierTest, FailuresOfModelsAtRunTime) {
  struct Case {
    const char* variant;
    const char* error;
  };
  const Case cases[] = {
      {"bad_input", "ONNX 模型推理失败：不支持的 ONNX 模型输入签名：position_ids"},
      {"rank2",
       "ONNX 模型推理失败：期望 3 维 logits 张量 [batch, seq_len, num_labels]，实际形状为 [1, 5]"},
      {"runfail", "ONNX 模型推理失败：前向推理执行失败："},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    // These packages load without error; the fault shows only when detection runs.
    auto classifier = load(c.variant);
    ASSERT_TRUE(classifier);
    auto spans = classifier->detect_result("王某某", {});
    ASSERT_FALSE(spans);
    EXPECT_THAT(spans.error(), StartsWith(c.error));
  }
}

TEST(OnnxClassifierTest, LoadFailures) {
  struct Case {
    const char* variant;
    OnnxErrorKind kind;
    const char* display;
  };
  const Case cases[] = {
      {"corrupt", OnnxErrorKind::SessionInit,
       "初始化 ONNX 计算后端会话失败：加载模型包文件失败：模型文件已损坏或不是 ONNX 模型（ONNX "
       "Runtime 错误码 7）"},
      {"no-such-package", OnnxErrorKind::MissingFile, "模型包文件缺失：目录 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    auto r = OnnxTokenClassifier::load_with_config(package(c.variant), cpu_plan(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
    // Only the start is compared, since the missing package's message goes on after the directory
    // label.
    EXPECT_THAT(r.error().display(), StartsWith(c.display));
  }
}

TEST(OnnxClassifierTest, RuntimeFailuresReadInChinese) {
  struct Case {
    OrtErrorCode code;
    const char* text;
  };
  const Case cases[] = {
      {ORT_INVALID_PROTOBUF, "模型文件已损坏或不是 ONNX 模型（ONNX Runtime 错误码 7）"},
      {ORT_NO_SUCHFILE, "文件不存在（ONNX Runtime 错误码 3）"},
      {ORT_INVALID_GRAPH, "模型的计算图无效（ONNX Runtime 错误码 10）"},
      {ORT_NOT_IMPLEMENTED, "此版本的 ONNX Runtime 不支持模型所需的功能（ONNX Runtime 错误码 9）"},
      {ORT_FAIL, "ONNX Runtime 报告失败（ONNX Runtime 错误码 1）"},
  };
  for (const auto& c : cases) {
    // Full equality, not a prefix, shows that the English message given to the status is left out
    // of the text.
    EXPECT_EQ(take_status(ort_api()->CreateStatus(c.code, "Load model failed: bad input")), c.text);
  }
  // ONNX Runtime signals success with a null status, which must read as no error.
  EXPECT_EQ(take_status(nullptr), "");
}

TEST(OnnxClassifierTest, ProviderPlans) {
  using P = ComputePreference;
  struct Case {
    ProviderPlan plan;
    bool fell_back;
    std::string reason_prefix;
  };
  // An empty plan or a CPU-only preference counts as no fallback, even when the plan lists CoreML.
  // A provider that cannot be used does count, and the CPU takes over even if the plan names only
  // CUDA.
  const Case cases[] = {
      {{{}, {}, P::auto_}, false, ""},
      {{{K::cpu}, {K::cpu}, P::auto_}, false, ""},
      {{{K::coreml, K::cpu}, {K::metal}, P::cpu_only}, false, ""},
      {{{K::directml, K::cpu}, {}, P::auto_}, true, "当前平台不支持 DirectML，已自动回退 CPU"},
      {{{K::metal, K::cpu}, {}, P::auto_},
       true,
       "ONNX 推理暂不支持 Metal 计算后端，已自动回退 CPU"},
      {{{K::cuda}, {}, P::auto_}, true, "ONNX 推理暂不支持 Cuda 计算后端，已自动回退 CPU"},
      // The Linux runtime has no CoreML: the attempt fails and the CPU takes over.
      {{{K::coreml, K::cpu}, {K::metal, K::cpu}, P::auto_},
       true,
       "CoreML 计算后端初始化失败，已自动回退 CPU："},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason_prefix);
    auto classifier = load("full", c.plan);
    ASSERT_TRUE(classifier);
    const auto status = classifier->backend_status();
    EXPECT_EQ(status.active_provider, K::cpu);
    EXPECT_EQ(status.fell_back_to_cpu, c.fell_back);
    // An empty prefix stands for no reason at all. It needs its own branch because StartsWith
    // would accept any text for it.
    if (c.reason_prefix.empty()) {
      EXPECT_FALSE(status.fallback_reason);
    } else {
      ASSERT_TRUE(status.fallback_reason);
      EXPECT_THAT(*status.fallback_reason, StartsWith(c.reason_prefix));
    }
    // The session left after a fallback must be usable, not merely reported.
    EXPECT_TRUE(classifier->detect_result("王某某", {}));
  }
}

// A failed run on an accelerated session is retried once on a fresh CPU session.
TEST(OnnxClassifierTest, FailedAcceleratedRunFallsBackToCpu) {
  auto classifier = load("rank2");
  ASSERT_TRUE(classifier);
  // The package was loaded with the CPU plan and is only marked as CoreML here, which reaches the
  // retry path without an accelerator.
  classifier->set_active_provider_for_test(K::coreml);
  auto spans = classifier->detect_result("王某某", {});
  ASSERT_FALSE(spans);  // the CPU run has the same fault and ends the call
  auto status = classifier->backend_status();
  EXPECT_EQ(status.active_provider, K::cpu);
  EXPECT_TRUE(status.fell_back_to_cpu);
  ASSERT_TRUE(status.fallback_reason);
  // The reason keeps the error of the first, accelerated run, although the retry failed as well.
  EXPECT_THAT(
      *status.fallback_reason,
      StartsWith("Coreml 计算后端执行推理失败，已自动回退 CPU：ONNX 模型推理失败：期望 3 维"));

  auto good = load("full");
  ASSERT_TRUE(good);
  good->set_active_provider_for_test(K::coreml);
  EXPECT_TRUE(good->detect_result("王某某", {}));
  EXPECT_FALSE(good->backend_status().fell_back_to_cpu);  // the run worked: no switch
}

TEST(OnnxClassifierTest, InputNamesInModelOrder) {
  auto c = load("full");
  ASSERT_TRUE(c);
  // Comparing vectors checks the order of the names as well as their presence.
  EXPECT_EQ(c->input_names(),
            (std::vector<std::string>{"input_ids", "attention_mask", "token_type_ids"}));
}

}  // namespace
}  // namespace qr
