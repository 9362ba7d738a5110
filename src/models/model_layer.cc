/*
 * Turns the ids a user enabled into loaded classifiers and a list of warnings, then hands both to
 * the redaction pipeline. The ids are looked up in a catalogue built from the default definitions,
 * the built-in download manifest and a scan of the models folder. A known, runnable model is
 * loaded through the session registry; one that is not runnable or fails to load adds a warning
 * and switches the baseline on. The choice is complete before the pipeline starts, since the
 * pipeline takes its results as arguments.
 */
#include "models/model_layer.h"

#include <sys/stat.h>

#include <map>
#include <set>

#include "base/message.h"
#include "base/text.h"
#include "models/model_adapter.h"
#include "models/model_sources.h"
#include "redactor/engine/pipeline.h"

namespace qr {
namespace fs = std::filesystem;

namespace {

constexpr char kNotRunnableWarning[] =
    "离线模型「{}」暂不可运行（{}），已自动降级为词库 + 正则 + 内置启发式基线，请人工复核。";
constexpr char kLoadFailedWarning[] =
    "离线模型「{}」加载失败（{}），已自动降级为词库 + 正则 + 内置启发式基线，"
    "请检查模型包文件并人工复核。";
constexpr char kDefaultEngineNote[] = "当前版本暂未接入该模型推理引擎";

// Follows links, and answers false for any failure of `stat`, not just for a missing path.
bool path_exists(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

ModelLayerChoice choose_batch_models(const RuleConfig& rules, bool offline_model_enabled,
                                     const std::vector<std::string>& enabled_ids,
                                     const fs::path& models_dir, const ProviderPlan& plan,
                                     ModelSessionRegistry& registry) {
  ModelLayerChoice choice;
  // With either switch off the choice stays empty, even when the baseline's own id is among the
  // enabled ones.
  if (!offline_model_enabled || !rules.orgPerson) return choice;

  std::vector<OfflineModelInfo> rows = default_model_definitions();
  apply_download_manifest_to_catalog(rows, std::nullopt);
  const std::vector<OfflineModelInfo> catalogue = scan_catalog_in_dir(models_dir, std::move(rows));
  std::map<std::string, const OfflineModelInfo*, std::less<>> by_id;
  for (const auto& row : catalogue) by_id.emplace(row.id, &row);

  std::set<std::string, std::less<>> seen;
  bool baseline_chosen = false;
  bool fallback_needed = false;
  for (const std::string& raw : enabled_ids) {
    const std::string id = trim_copy(raw);
    // Ids are compared after trimming, so " uie" and "uie" load one model, placed where the first
    // of them stood.
    if (id.empty() || !seen.insert(id).second) continue;
    if (id == kBaselineModelId) {
      baseline_chosen = true;
      continue;
    }
    // The id comes from the page request. Only an id the catalogue knows is ever joined to the
    // models folder below, so a request cannot point the loader at an arbitrary path.
    const auto it = by_id.find(id);
    if (it == by_id.end()) continue;
    const OfflineModelInfo& row = *it->second;
    if (!row.engineReady) {
      choice.warnings.push_back(
          message(kNotRunnableWarning, row.name, row.engineNote.value_or(kDefaultEngineNote)));
      fallback_needed = true;
      continue;
    }
    // A model that is neither installed nor has a folder is passed over silently: no warning, and
    // no baseline on its account.
    const fs::path folder = models_dir / row.id;
    // A folder the scan did not count (no weight file yet) is still tried: the load failure
    // then tells the user what is missing.
    if (!row.installed && !path_exists(folder)) continue;
    auto loaded = registry.get_or_load_with_config(row.id, folder, plan, InferenceSettings{});
    if (!loaded) {
      choice.warnings.push_back(message(kLoadFailedWarning, row.name, loaded.error().display()));
      fallback_needed = true;
      continue;
    }
    choice.models.push_back(LoadedModel{row.id, row.name, std::move(loaded.value())});
  }
  // With only "uie" enabled and loaded the baseline stays off; if its load fails, the baseline
  // comes on.
  choice.baseline_enabled = baseline_chosen || fallback_needed;
  return choice;
}

BatchRedactionOutput redact_batch_with_models(
    const std::vector<DocInput>& documents, const std::vector<std::string>& whitelist,
    const std::vector<DictGroup>& groups, const RuleConfig& rules, bool offline_model_enabled,
    const std::vector<std::string>& enabled_ids, const fs::path& models_dir,
    const ProviderPlan& plan, ModelSessionRegistry& registry,
    const std::shared_ptr<const std::vector<DictGroup>>& shared_groups,
    const std::vector<MappingEntry>* prior_mappings) {
  ModelLayerChoice choice =
      choose_batch_models(rules, offline_model_enabled, enabled_ids, models_dir, plan, registry);
  // Only the `warnings` member is moved from, so the other members stay valid whatever order the
  // arguments are evaluated in.
  return redact_batch_internal(documents, whitelist, groups, rules, offline_model_enabled,
                               choice.baseline_enabled, choice.models, std::move(choice.warnings),
                               shared_groups, prior_mappings);
}

}  // namespace qr
