#include "telemetry/engine_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr {
namespace {

OfflineModelInfo row(std::string id, std::string name, bool installed, bool ready) {
  OfflineModelInfo r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.installed = installed;
  r.engineReady = ready;
  return r;
}

std::vector<OfflineModelInfo> catalog() {
  return {row("tessfold", "基线", true, true), row("uie", "UIE 抽取", true, true),
          row("lfm", "LFM 小模型", true, true), row("absent", "未装模型", false, true),
          row("broken", "不可用", true, false)};
}

ActiveModelBackendInfo on(ExecutionProviderKind k) {
  ActiveModelBackendInfo b;
  b.activeProvider = k;
  return b;
}

TEST(EngineLabels, NamesAndModelLabel) {
  EXPECT_EQ(enabled_model_names({"nope", "uie", "absent", "broken", "uie"}, catalog()),
            (std::vector<std::string>{"UIE 抽取", "UIE 抽取"}));
  EXPECT_EQ(model_label({}), "未启用模型");
  EXPECT_EQ(model_label({"UIE 抽取"}), "UIE 抽取");
  EXPECT_EQ(model_label({"甲", "乙", "丙"}), "甲 等 3 个模型");
  EXPECT_EQ(provider_label(ExecutionProviderKind::coreml), "CoreML");
  EXPECT_EQ(provider_label(ExecutionProviderKind::directml), "DirectML");
  EXPECT_EQ(provider_label(ExecutionProviderKind::cpu), "CPU");
}

TEST(EngineLabels, RunLabelsTable) {
  using K = ExecutionProviderKind;
  struct Case {
    bool enabled;
    std::vector<std::string> ids;
    std::vector<ActiveModelBackendInfo> backends;
    EngineLabels want;
    bool builds_catalog;
  };
  const std::vector<Case> cases = {
      {false, {"uie"}, {on(K::cuda)}, {"未启用模型", "未启用模型"}, false},
      {true, {}, {}, {"未启用模型", "未启用模型"}, false},
      {true, {"absent"}, {}, {"未启用模型", "未启用模型"}, true},
      {true, {"nope", "uie"}, {}, {"UIE 抽取", "CPU"}, true},
      {true, {"uie", "lfm"}, {on(K::cpu), on(K::cpu)}, {"UIE 抽取 等 2 个模型", "CPU"}, true},
      {true,
       {"uie"},
       {on(K::coreml), on(K::cpu), on(K::coreml)},
       {"UIE 抽取", "CoreML / CPU / CoreML"},
       true},
  };
  for (const auto& c : cases) {
    int builds = 0;
    auto labels = derive_run_engine_labels(c.enabled, c.ids, c.backends, [&] {
      ++builds;
      return catalog();
    });
    EXPECT_EQ(labels, c.want) << c.want.model << " / " << c.want.backend;
    EXPECT_EQ(builds, c.builds_catalog ? 1 : 0);
  }
}

TEST(EngineLabels, DefaultLabelsTable) {
  using K = ExecutionProviderKind;
  struct Case {
    bool enabled;
    std::vector<std::string> ids;
    ComputePreference pref;
    EngineLabels want;
    int probes;
  };
  const std::vector<Case> cases = {
      {false, {"uie"}, ComputePreference::auto_, {"未启用模型", "未启用模型"}, 0},
      {true, {}, ComputePreference::auto_, {"未启用模型", "未启用模型"}, 0},
      // The baseline never counts as a back end.
      {true, {"tessfold"}, ComputePreference::auto_, {"基线", "CPU"}, 0},
      {true, {"absent"}, ComputePreference::auto_, {"未启用模型", "未启用模型"}, 0},
      {true,
       {"tessfold", "absent", "uie", "lfm"},
       ComputePreference::auto_,
       {"基线 等 3 个模型", "CoreML"},
       1},
      {true, {"tessfold", "uie"}, ComputePreference::cpu_only, {"基线 等 2 个模型", "CPU"}, 1},
  };
  for (const auto& c : cases) {
    AppSettings s;
    s.offlineModelEnabled = c.enabled;
    s.enabledModelIds = c.ids;
    s.computePreference = c.pref;
    int probes = 0;
    auto labels = derive_default_engine_labels(s, catalog, [&](ComputePreference p) {
      ++probes;
      return p == ComputePreference::auto_ ? std::vector<K>{K::coreml, K::cpu}
                                           : std::vector<K>{K::cpu};
    });
    EXPECT_EQ(labels, c.want) << c.want.model;
    EXPECT_EQ(probes, c.probes) << c.want.model;
  }
}

TEST(EngineLabels, SnapshotFillsOnlyEmptyLabelsAndLeavesTheRecord) {
  AppSettings s;
  s.enabledModelIds = {"uie"};
  auto chain = [](ComputePreference) { return std::vector<ExecutionProviderKind>{}; };

  TelemetryState fresh;
  auto status = snapshot_with_context(fresh, s, catalog, chain);
  EXPECT_EQ(status.activeModelName, "UIE 抽取");
  EXPECT_EQ(status.activeBackend, "CPU");  // an empty chain still means the processor
  EXPECT_EQ(fresh.snapshot().activeModelName, "");

  TelemetryState ran;
  ran.record_redaction_run(3, {}, "未启用模型", "未启用模型");
  s.enabledModelIds = {"lfm"};  // a later change of preferences does not show
  status = snapshot_with_context(ran, s, catalog, chain);
  EXPECT_EQ(status.activeModelName, "未启用模型");
  EXPECT_EQ(status.activeBackend, "未启用模型");

  TelemetryState broken;
  broken.mark_broken_for_test();
  EXPECT_EQ(snapshot_with_context(broken, s, catalog, chain).activeModelName, "LFM 小模型");
}

}  // namespace
}  // namespace qr
