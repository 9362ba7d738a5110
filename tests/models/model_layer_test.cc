/*
 * Chooses which offline models take part in a batch and checks the outcome against real package
 * folders. The enabled ids, two switches and the state of each model folder go into
 * `choose_batch_models`, which yields loaded classifiers, a flag for the built-in baseline and
 * warnings. A model that is present but fails to load, or that cannot be run, turns the baseline
 * on and adds a warning, while one with no folder is passed over silently. Loaded classifiers live
 * in a registry that the caller owns, and the last test follows them through a whole batch.
 */
#include "models/model_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qr {
namespace {
namespace fs = std::filesystem;

// Complete text, so it can also be compared for equality.
const char kAiguardWarning[] =
    "离线模型「浙大 AIguard-0.6B-PII-Chinese」暂不可运行（GGUF 引擎即将支持，当前可预先导入管理"
    "），已自动降级为词库 + 正则 + 内置启发式基线，请人工复核。";
// Stops at the opening bracket because the engine's own error text follows.
const char kUieLoadFailedPrefix[] = "离线模型「中文 RoBERTa-CLUENER NER (INT8)」加载失败（";

// State of a model folder before a case runs. `none` means no folder at all, which is treated
// differently from `empty_folder`.
enum class Pkg { none, full, corrupt, empty_folder };

// Gives each test a new temporary models root, removed afterwards with its packages.
class ModelLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qr_model_layer_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Expects the model's folder to be absent: without an overwrite option, `fs::copy` throws on a
  // file that already exists.
  void install(const std::string& id, Pkg pkg) {
    const fs::path src = fs::path(QR_TEST_DATA_DIR) / "redactor/onnx";
    switch (pkg) {
      case Pkg::none:
        break;
      case Pkg::full:
        fs::copy(src / "full", root_ / id, fs::copy_options::recursive);
        break;
      case Pkg::corrupt:
        fs::copy(src / "corrupt", root_ / id, fs::copy_options::recursive);
        break;
      case Pkg::empty_folder:
        fs::create_directories(root_ / id);
        break;
    }
  }

  // Names the CPU in both provider lists, so results do not depend on the graphics hardware of the
  // machine.
  static ProviderPlan cpu_plan() {
    return {{ExecutionProviderKind::cpu}, {ExecutionProviderKind::cpu}, ComputePreference::auto_};
  }

  fs::path root_;
};

// Each case lists the ids in user order. In the mixed case `uie` is corrupt and `aiguard` not
// runnable, giving two warnings in that order and the baseline, yet `lfm25` still loads; the
// repeated `uie` at the end adds no third warning.
TEST_F(ModelLayer, ChoiceOverEnabledIdsAndFolderState) {
  struct Case {
    const char* label;
    bool layer_on;
    bool org_person;
    std::vector<std::string> ids;
    Pkg uie;
    Pkg lfm25;
    std::vector<std::string> loaded;
    bool baseline;
    std::vector<std::string> warning_prefixes;
  } cases[] = {
      {"baseline chosen once, blanks trimmed",
       true,
       true,
       {" tessfold ", "tessfold"},
       Pkg::none,
       Pkg::none,
       {},
       true,
       {}},
      {"GGUF row is not runnable",
       true,
       true,
       {"aiguard"},
       Pkg::none,
       Pkg::none,
       {},
       true,
       {kAiguardWarning}},
      {"uie without a folder", true, true, {"uie"}, Pkg::none, Pkg::none, {}, false, {}},
      {"corrupt uie",
       true,
       true,
       {"uie"},
       Pkg::corrupt,
       Pkg::none,
       {},
       true,
       {kUieLoadFailedPrefix}},
      {"empty uie folder is still tried",
       true,
       true,
       {"uie"},
       Pkg::empty_folder,
       Pkg::none,
       {},
       true,
       {kUieLoadFailedPrefix}},
      {"two loadable models",
       true,
       true,
       {"uie", "lfm25"},
       Pkg::full,
       Pkg::full,
       {"uie", "lfm25"},
       false,
       {}},
      {"loadable plus baseline",
       true,
       true,
       {"lfm25", "tessfold"},
       Pkg::none,
       Pkg::full,
       {"lfm25"},
       true,
       {}},
      {"failure does not stop the others, warnings in id order",
       true,
       true,
       {"uie", "aiguard", "lfm25", "uie"},
       Pkg::corrupt,
       Pkg::full,
       {"lfm25"},
       true,
       {kUieLoadFailedPrefix, kAiguardWarning}},
      {"unknown ids and path-like ids are ignored",
       true,
       true,
       {"nope", "../uie", "", "  "},
       Pkg::full,
       Pkg::none,
       {},
       false,
       {}},
      {"empty list runs nothing", true, true, {}, Pkg::full, Pkg::full, {}, false, {}},
      {"orgPerson off",
       true,
       false,
       {"aiguard", "tessfold", "uie"},
       Pkg::full,
       Pkg::none,
       {},
       false,
       {}},
      {"model layer off",
       false,
       true,
       {"aiguard", "tessfold", "uie"},
       Pkg::full,
       Pkg::none,
       {},
       false,
       {}},
  };
  for (const auto& c : cases) {
    // The root is shared by the whole table, so it is emptied first; a package left by the
    // previous case would change the result.
    fs::remove_all(root_);
    fs::create_directories(root_);
    install("uie", c.uie);
    install("lfm25", c.lfm25);
    RuleConfig rules;
    rules.orgPerson = c.org_person;
    // A new registry per case keeps a classifier cached earlier from hiding a load failure.
    ModelSessionRegistry registry;
    const ModelLayerChoice choice =
        choose_batch_models(rules, c.layer_on, c.ids, root_, cpu_plan(), registry);
    std::vector<std::string> loaded;
    for (const auto& m : choice.models) {
      loaded.push_back(m.id);
      EXPECT_NE(m.classifier, nullptr) << c.label;
    }
    EXPECT_EQ(loaded, c.loaded) << c.label;
    EXPECT_EQ(choice.baseline_enabled, c.baseline) << c.label;
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same
    // `i`.
    ASSERT_EQ(choice.warnings.size(), c.warning_prefixes.size()) << c.label;
    for (std::size_t i = 0; i < choice.warnings.size(); ++i) {
      // `rfind` with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(choice.warnings[i].rfind(c.warning_prefixes[i], 0), 0u)
          << c.label << ": " << choice.warnings[i];
    }
    // Picks out the first case by its ids.
    if (c.ids.size() == 2 && c.ids[0] == " tessfold ") {
      EXPECT_EQ(registry.size(), 0u) << "the baseline alone never touches the registry";
    }
  }
}

TEST_F(ModelLayer, LoadFailureNamesTheEngineError) {
  install("uie", Pkg::corrupt);
  ModelSessionRegistry registry;
  // A default `RuleConfig` has to leave `orgPerson` on for this test: with it off no model is
  // tried and there would be no warning.
  const auto choice = choose_batch_models(RuleConfig{}, true, {"uie"}, root_, cpu_plan(), registry);
  ASSERT_EQ(choice.warnings.size(), 1u);
  EXPECT_NE(choice.warnings[0].find("请检查模型包文件并人工复核。"), std::string::npos);
  EXPECT_GT(choice.warnings[0].size(), std::string(kUieLoadFailedPrefix).size() + 10);
}

TEST_F(ModelLayer, BatchReportsLoadedBackendsAndWarnings) {
  install("uie", Pkg::full);
  install("lfm25", Pkg::full);
  ModelSessionRegistry registry;
  const std::vector<DocInput> docs = {{"d1", "a.txt", "张三在北京工作。"}};
  // `aiguard` sits between two loadable models, so its warning must not keep `lfm25` from running.
  const auto out = redact_batch_with_models(
      docs, {}, {}, RuleConfig{}, true, {"uie", "aiguard", "lfm25"}, root_, cpu_plan(), registry);
  ASSERT_EQ(out.results.size(), 1u);
  // One backend per loaded model: `uie` and `lfm25` count, `aiguard` does not.
  EXPECT_EQ(out.activeInferenceBackends.size(), 2u);
  // Guards the index below. The number of warnings is left open and just the first is fixed.
  ASSERT_FALSE(out.modelWarnings.empty());
  EXPECT_EQ(out.modelWarnings[0], kAiguardWarning);
  // The classifiers stay cached for the next batch.
  EXPECT_EQ(registry.size(), 2u);
}

}  // namespace
}  // namespace qr
