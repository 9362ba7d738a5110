#include "commands/document_export.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "commands/export_dirs.h"
#include "formats/export.h"
#include "formats/file_manager.h"
#include "redactor/engine/apply_mappings.h"
#include "restore/restore.h"
#include "settings/settings_store.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

constexpr char kFuzzyRefused[] = "存在未确认的疑似被 AI 改写标记，已拦截批量导出，请先复核确认。";
constexpr char kWriteFailed[] = "写入文件失败: {}";

// Moves `from` to `to` unless something (a dangling link included) already sits at `to`.
int move_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link never replaces an existing name either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The private folder the writer works in; removed with whatever is left in it.
class StagingDir {
 public:
  static Result<StagingDir> create(const fs::path& folder) {
    std::string templ = (folder / ".qr-export-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
      return Err(message(kWriteFailed, os_error_text(errno)));
    }
    return StagingDir(fs::path(templ));
  }
  StagingDir(StagingDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  StagingDir(const StagingDir&) = delete;
  StagingDir& operator=(const StagingDir&) = delete;
  ~StagingDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit StagingDir(fs::path p) : path_(std::move(p)) {}
  fs::path path_;
};

TextSet whitelist_set(const std::optional<std::vector<std::string>>& whitelist) {
  TextSet set;
  if (!whitelist) return set;
  for (const auto& w : *whitelist) {
    auto t = trim(w);
    if (!t.empty()) set.emplace(t);
  }
  return set;
}

void reveal_first(bool auto_open, const std::vector<std::string>& exported) {
  if (auto_open && !exported.empty()) (void)reveal_in_file_manager(exported.front());
}

}  // namespace

std::string export_name_stem(std::string_view name) {
  std::string stem = fs::path(std::string(name)).filename().stem().string();
  // A NUL would cut the name short at the system call.
  std::erase(stem, '\0');
  if (stem.empty() || stem == "." || stem == "..") return "文档";
  return stem;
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

Result<fs::path> write_export_file_exclusively(const fs::path& folder, std::string_view stem,
                                               std::string_view extension,
                                               const ExportWriter& writer, bool owner_only) {
  auto staging = StagingDir::create(folder);
  if (!staging) return Err(std::move(staging).error());
  const fs::path staged = staging->path() / "export";
  QR_TRY(writer(staged.string()));
  if (owner_only && ::chmod(staged.c_str(), 0600) != 0) {
    return Err(message(kWriteFailed, os_error_text(errno)));
  }
  fs::path last_tried;
  for (;;) {
    const fs::path target = unique_output_path(folder, stem, extension);
    if (target == last_tried) {
      return Err(message(kWriteFailed, "导出文件夹中的同名文件过多，没有可用的文件名"));
    }
    const int err = move_without_replacing(staged, target);
    if (err == 0) return target;
    if (err != EEXIST) return Err(message(kWriteFailed, os_error_text(err)));
    last_tried = target;  // taken meanwhile: the next look-up moves on
  }
}

Replacer redacting_replacer(const MappingApplier& applier, const RuleConfig& rules) {
  return Replacer::from_edits([&applier, &rules](std::string_view text) {
    TextEdits edits;
    for (const auto& hit : applier.find(text, rules)) {
      edits.push_back({hit.start, hit.end, hit.entry->token});
    }
    return edits;
  });
}

Result<ExportSummary> cmd_export_redacted(ExportRedactedRequest req) {
  const fs::path folder = resolve_export_root_dir() / kRedactedSubdir;
  QR_TRY(create_export_subdir(folder));

  const RuleConfig rules = req.rules.value_or(RuleConfig{});
  const bool scrub = req.scrubOfficeMetadata
                         ? *req.scrubOfficeMetadata
                         : load_settings_or_defaults().settings.scrubOfficeMetadata;
  const TextSet whitelist = whitelist_set(req.whitelist);
  const MappingApplier shared(req.mappings, whitelist);

  ExportSummary summary;
  summary.outputDir = path_text(folder);
  for (const auto& item : req.items) {
    // An item carrying its own list (each document's own tokens when the batch did not share
    // one mapping) is rewritten with it; the batch list would leave its own names in clear.
    std::unique_ptr<MappingApplier> own;
    if (item.mappings) own = std::make_unique<MappingApplier>(*item.mappings, whitelist);
    const MappingApplier& applier = own ? *own : shared;
    const Replacer replacer = redacting_replacer(applier, rules);

    auto written = write_export_file_exclusively(
        folder, message("{}_已脱敏", export_name_stem(item.name)),
        export_extension(item.ext, item.sourcePath), [&](const std::string& out) {
          return export_document_with_options(item.sourcePath, item.ext, item.redactedText,
                                              replacer, out, scrub);
        });
    if (!written) return Err(std::move(written).error());
    summary.exportedPaths.push_back(path_text(*written));
  }
  reveal_first(req.autoOpenFolder, summary.exportedPaths);
  return summary;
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
  for (std::size_t i = 0; i < req.items.size(); ++i) {
    const auto& item = req.items[i];
    restored.push_back(restorer_of(i).restore(item.docId, item.aiText, item.fuzzyConfirmed));
    if (restored.back().fuzzyCount > 0) return Err(kFuzzyRefused);
  }

  const fs::path folder = resolve_export_root_dir() / kRestoredSubdir;
  QR_TRY(create_export_subdir(folder));

  ExportSummary summary;
  summary.outputDir = path_text(folder);
  for (std::size_t i = 0; i < req.items.size(); ++i) {
    const auto& item = req.items[i];
    const Replacer replacer = [&](std::string_view text) {
      return restorer_of(i).restore(item.docId, text, item.fuzzyConfirmed).restoredText;
    };
    auto written = write_export_file_exclusively(
        folder, message("{}_已还原", export_name_stem(item.name)),
        export_extension(item.ext, item.sourcePath),
        [&](const std::string& out) {
          return export_document_with_options(item.sourcePath, item.ext, restored[i].restoredText,
                                              replacer, out, true);
        },
        /*owner_only=*/true);
    if (!written) return Err(std::move(written).error());
    summary.exportedPaths.push_back(path_text(*written));
  }
  reveal_first(req.autoOpenFolder, summary.exportedPaths);
  return summary;
}

}  // namespace qr
