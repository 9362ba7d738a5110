#include "commands/document_export.h"

#include <memory>
#include <optional>
#include <vector>

#include "base/message.h"
#include "base/text.h"
#include "commands/export_dirs.h"
#include "commands/export_failures.h"
#include "commands/export_file.h"
#include "formats/export.h"
#include "formats/file_manager.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"
#include "restore/restore.h"
#include "settings/settings_store.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

constexpr char kFuzzyRefused[] = "存在未确认的疑似被 AI 改写标记，已拦截批量导出，请先复核确认。";
constexpr char kUnknownRefused[] =
    "存在未确认的未知标记（还原映射中没有对应原词），已拦截批量导出，请先复核确认。";
constexpr char kAmbiguousRefused[] =
    "存在对应多个原词的标记（待定来源），已拦截批量导出，请先为其指定原词。";
constexpr char kWriteFailed[] = "写入文件失败: {}";

TextSet whitelist_set(const std::optional<std::vector<std::string>>& whitelist) {
  TextSet set;
  if (!whitelist) return set;
  for (const auto& w : *whitelist) {
    auto t = trim(w);
    if (!t.empty()) set.emplace(t);
  }
  return set;
}

// A restored document leaves only when nothing in it is left to the user's judgement: loose
// matches and tokens no entry knows until the user confirmed the document, tokens of several
// originals until the table the page sends gives them one.
Status check_restored(const DocRestoreResult& r, bool fuzzy_confirmed) {
  if (r.fuzzyCount > 0) return Err(kFuzzyRefused);
  if (r.ambiguousCount > 0) return Err(kAmbiguousRefused);
  if (r.unknownCount > 0 && !fuzzy_confirmed) return Err(kUnknownRefused);
  return Ok();
}

// The files are written; a file manager that does not open is no failure of the export.
void reveal_first(bool auto_open, const std::vector<std::string>& exported) {
  if (auto_open && !exported.empty()) (void)reveal_in_file_manager(exported.front());
}

}  // namespace

std::string export_name_stem(std::string_view name) {
  const std::string file = fs::path(std::string(name)).filename().string();
  // The extension goes even when the name is nothing else (".docx"): the export names it anew.
  return export_stem(std::string_view(file).substr(0, file.rfind('.')));
}

std::string export_extension(std::string_view ext, const std::optional<std::string>& source_path) {
  if (ext == "pdf") return "md";
  // Text under a .docx or .xlsx name is a file no Office program opens.
  if ((ext == "docx" || ext == "xlsx") && !export_rewrites_source(ext, source_path)) return "txt";
  // The extension comes from the page: a slash in it would lead the file out of the folder.
  std::string out(ext);
  std::erase_if(out, [](char c) { return c == '\0' || c == '/'; });
  return out;
}

// The files of one batch: all of them, or none when an item fails (a retry would otherwise
// make "(2)" copies of the items written before the failure).
class BatchFiles {
 public:
  explicit BatchFiles(ExportFolder folder) : folder_(std::move(folder)) {}
  BatchFiles(const BatchFiles&) = delete;
  BatchFiles& operator=(const BatchFiles&) = delete;
  ~BatchFiles() {
    if (!done_) {
      for (const auto& name : names_) remove_export_file(folder_, name);
    }
  }

  Status add(const ExportName& name, const ExportWriter& writer, bool owner_only) {
    auto written = write_export_file(folder_, name, writer, owner_only, kWriteFailed);
    if (!written) return Err(std::move(written).error());
    names_.push_back(std::move(*written));
    return Ok();
  }

  // Keeps the files and answers the summary.
  ExportSummary finish(bool auto_open) {
    done_ = true;
    ExportSummary summary;
    summary.outputDir = path_text(folder_.path);
    for (const auto& name : names_) summary.exportedPaths.push_back(path_text(folder_.path / name));
    reveal_first(auto_open, summary.exportedPaths);
    return summary;
  }

 private:
  ExportFolder folder_;
  std::vector<std::string> names_;
  bool done_ = false;
};

Replacer redacting_replacer(const MappingApplier& applier, const RuleConfig& rules) {
  return Replacer::from_edits([&applier, &rules](std::string_view text) {
    TextEdits edits;
    for (const auto& hit : applier.find(text, rules)) {
      edits.push_back({hit.start, hit.end, hit.entry->token});
    }
    return edits;
  });
}

// What a redacted export rewrites one mapping list with: the replacer, and the last check over
// the finished file, which asks the same replacer what an original is.
struct RedactingTools {
  RedactingTools(const MappingApplier& applier, const RuleConfig& rules, LastCheck last_check)
      : replacer(redacting_replacer(applier, rules)) {
    if (last_check == LastCheck::kOn) check.emplace(original_check(applier, replacer));
  }
  RedactingTools(const RedactingTools&) = delete;
  RedactingTools& operator=(const RedactingTools&) = delete;

  const OriginalCheck* checked() const { return check ? &*check : nullptr; }

  const Replacer replacer;
  std::optional<OriginalCheck> check;  // refers to `replacer`
};

// The mapping list an item of a redacted export is rewritten with. With one table shared by the
// batch every item gets all of it, whatever list the item carries: a name found in one document
// is replaced in every other (the item's own entries come first, so its own tokens stand). With
// tables of their own, an item carrying its list is rewritten with that list alone.
class ItemAppliers {
 public:
  ItemAppliers(const ExportRedactedRequest& req, const TextSet& whitelist, const RuleConfig& rules,
               LastCheck last_check)
      : req_(req),
        whitelist_(whitelist),
        rules_(rules),
        last_check_(last_check),
        batch_(req.mappings, whitelist) {
    if (rules_.sharedMapping) {
      for (const MappingEntry& e : req.mappings) in_batch_.insert(pair_key(e));
    }
  }

  // Valid until the next call. The batch's tools are built once, on first use.
  const RedactingTools& for_item(const ExportRedactedItem& item) {
    if (!item.mappings || (rules_.sharedMapping && covered(*item.mappings))) {
      if (!batch_tools_) batch_tools_.emplace(batch_, rules_, last_check_);
      return *batch_tools_;
    }
    own_tools_.reset();
    own_.reset();
    list_ = *item.mappings;
    if (rules_.sharedMapping) list_.insert(list_.end(), req_.mappings.begin(), req_.mappings.end());
    own_.emplace(list_, whitelist_);
    own_tools_.emplace(*own_, rules_, last_check_);
    return *own_tools_;
  }

 private:
  static std::string pair_key(const MappingEntry& e) { return e.token + '\0' + e.orig; }
  // Whether the batch list already holds every entry of `own`: then it serves the item as it is,
  // without an automaton of its own.
  bool covered(const std::vector<MappingEntry>& own) const {
    for (const MappingEntry& e : own) {
      if (!in_batch_.contains(pair_key(e))) return false;
    }
    return true;
  }

  const ExportRedactedRequest& req_;
  const TextSet& whitelist_;
  const RuleConfig& rules_;
  const LastCheck last_check_;
  const MappingApplier batch_;
  std::optional<RedactingTools> batch_tools_;
  TextSet in_batch_;
  std::vector<MappingEntry> list_;     // the list `own_` points into
  std::optional<MappingApplier> own_;  // the current item's, when it needs one
  std::optional<RedactingTools> own_tools_;
};

Result<ExportSummary> cmd_export_redacted(ExportRedactedRequest req) {
  return export_redacted(std::move(req), LastCheck::kOn);
}

Result<ExportSummary> export_redacted(ExportRedactedRequest req, LastCheck last_check) {
  auto folder = open_export_subdir(resolve_export_root_dir(), kRedactedSubdir);
  if (!folder) return Err(std::move(folder).error());

  const RuleConfig rules = req.rules.value_or(RuleConfig{});
  const bool scrub = req.scrubOfficeMetadata
                         ? *req.scrubOfficeMetadata
                         : load_settings_or_defaults().settings.scrubOfficeMetadata;
  const TextSet whitelist = whitelist_set(req.whitelist);
  ItemAppliers appliers(req, whitelist, rules, last_check);

  BatchFiles files(std::move(*folder));
  ExportFailures failures(req.items.size());
  for (const auto& item : req.items) {
    const RedactingTools& tools = appliers.for_item(item);
    // Every redacted file passes the last check: no original the user saw redacted leaves in
    // clear, whatever place of the file holds it.
    const Status written = files.add(
        {export_name_stem(item.name), "_已脱敏", export_extension(item.ext, item.sourcePath)},
        [&](const std::string& out) {
          return export_document_with_options(item.sourcePath, item.ext, item.redactedText,
                                              tools.replacer, out, scrub, tools.checked());
        },
        /*owner_only=*/false);
    failures.keep(item.name, written);
  }
  if (!failures.empty()) return failures.error();
  return files.finish(req.autoOpenFolder);
}

Result<ExportSummary> cmd_export_restored(ExportRestoredRequest req) {
  // One set of look-up tables for the whole export: a document is restored piece by piece
  // (paragraph, cell), and rebuilding them per piece made large exports quadratic.
  const Restorer shared(req.mappings);
  // Without one shared table every document numbers its tokens from 01: a text is restored with
  // the table of the document it came from when the page names it.
  std::vector<std::unique_ptr<Restorer>> own(req.items.size());
  for (std::size_t i = 0; i < req.items.size(); ++i) {
    if (req.items[i].mappings) own[i] = std::make_unique<Restorer>(*req.items[i].mappings);
  }
  const auto restorer_of = [&](std::size_t i) -> const Restorer& {
    return own[i] ? *own[i] : shared;
  };
  std::vector<DocRestoreResult> restored;
  restored.reserve(req.items.size());
  ExportFailures refused(req.items.size());
  for (std::size_t i = 0; i < req.items.size(); ++i) {
    const auto& item = req.items[i];
    restored.push_back(restorer_of(i).restore(item.docId, item.aiText, item.fuzzyConfirmed));
    refused.keep(item.name, check_restored(restored.back(), item.fuzzyConfirmed));
  }
  if (!refused.empty()) return refused.error();

  auto folder = open_export_subdir(resolve_export_root_dir(), kRestoredSubdir);
  if (!folder) return Err(std::move(folder).error());
  BatchFiles files(std::move(*folder));
  ExportFailures failures(req.items.size());
  for (std::size_t i = 0; i < req.items.size(); ++i) {
    const auto& item = req.items[i];
    const Replacer replacer = [&](std::string_view text) {
      return restorer_of(i).restore_text(text, item.fuzzyConfirmed);
    };
    const Status written = files.add(
        {export_name_stem(item.name), "_已还原", export_extension(item.ext, item.sourcePath)},
        [&](const std::string& out) {
          return export_document_with_options(item.sourcePath, item.ext, restored[i].restoredText,
                                              replacer, out, true);
        },
        /*owner_only=*/true);
    failures.keep(item.name, written);
  }
  if (!failures.empty()) return failures.error();
  return files.finish(req.autoOpenFolder);
}

}  // namespace qr
