/*
 * Works out where a model's files are downloaded from and which size and hash to expect.
 * `resolve_download_plan` checks the id, cleans the optional custom base address, looks for a
 * manifest entry and then builds a plan for one file or for a whole package. In both, the custom
 * source comes before the built-in ones. Custom addresses, file names, paths and hashes go through
 * the normalizing functions here before they enter a plan, and the first error ends the planning.
 * The same built-in specs also fill the download fields of the catalogue rows.
 */
#include "models/model_sources.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <set>

#include "base/message.h"
#include "base/text.h"
#include "models/model_adapter.h"

// Release builds may point these elsewhere (CMake cache variables).
#ifndef QR_HF_MIRROR_ENDPOINT
#define QR_HF_MIRROR_ENDPOINT "https://hf-mirror.com"
#endif
#ifndef QR_HF_HUB_ENDPOINT
#define QR_HF_HUB_ENDPOINT "https://huggingface.co"
#endif

namespace qr {

namespace {

constexpr char kUieRepo[] = "Kestrune/firm-redact-uer-cluener2020-int8";
constexpr char kLfm25Repo[] = "onnx-community/bert-base-multilingual-cased-ner-hrl-ONNX";

// Changes ASCII letters only and ignores the locale, so the bytes of other UTF-8 characters pass
// through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `s` is lowered, so `prefix` must be written in lower case; a capital letter in it would
// never match.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

// Length of a leading "http://" or "https://" (any case), else 0.
std::size_t http_scheme_length(std::string_view s) {
  if (starts_with_ci(s, "https://")) return 8;
  if (starts_with_ci(s, "http://")) return 7;
  return 0;
}

// Runs up to the next slash or the end, so a port or user name stays in it. The callers only ask
// whether it is empty.
std::string_view host_part(std::string_view s, std::size_t scheme_len) {
  std::string_view rest = s.substr(scheme_len);
  return rest.substr(0, rest.find('/'));
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Keeps empty parts, which `validate_relative_artifact_path` needs in order to refuse them: "a//b"
// gives "a", "" and "b", and an empty text gives one empty part. The parts are views into `s` and
// must not outlive it.
std::vector<std::string_view> split_slash(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = s.find('/', start);
    // On the last part `slash` is `npos`; `npos - start` is still at least the length left, so
    // `substr` stops at the end of the text.
    parts.push_back(s.substr(start, slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

std::vector<ModelDownloadSource> sorted_by_priority(std::vector<ModelDownloadSource> sources) {
  // The smallest number comes first, and the stable sort keeps the listed order among equal
  // priorities.
  std::stable_sort(sources.begin(), sources.end(),
                   [](const auto& a, const auto& b) { return a.priority < b.priority; });
  return sources;
}

// Compares with the room left before adding, because the sum itself would wrap round to a small
// number. With `b` = 10, an `a` above max - 10 gives max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  return a > max - b ? max : a + b;
}

// `rel` is the file's path inside the package and `in_repo` its path in the repository. They
// differ for the main file of "lfm25", which lies under "onnx/" in the repository but at the top
// of the package.
ModelArtifactFile hf_file(const char* repo, const char* rel, const char* in_repo,
                          std::uint64_t bytes, std::optional<std::string> sha) {
  return ModelArtifactFile{rel, std::move(sha), bytes, hf_dual_sources(repo, in_repo)};
}

std::optional<std::string> optional_text(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

}  // namespace

// Every field may be missing. An entry with none of them still has an effect: it makes
// `resolve_download_plan` build a one-file plan with the conventional address.
Status read_json(json::Reader& r, RemoteManifestModelEntry& out) {
  return json::read_record(
      r, "RemoteManifestModelEntry",
      {json::optional("url", out.url), json::optional("sha256", out.sha256),
       json::optional("bytes", out.bytes), json::optional("filename", out.filename)});
}

namespace {
struct ManifestModels {
  std::map<std::string, RemoteManifestModelEntry> entries;
};
Status read_json(json::Reader& r, ManifestModels& out) {
  // A repeated id keeps its last entry.
  return json::read_map<RemoteManifestModelEntry>(
      r,
      [&](std::string id, RemoteManifestModelEntry entry) { out.entries[id] = std::move(entry); });
}
}  // namespace

Status read_json(json::Reader& r, RemoteModelManifest& out) {
  ManifestModels models;
  QR_TRY(json::read_record(
      r, "RemoteModelManifest",
      {json::defaulted("version", out.version), json::defaulted("models", models)}));
  // The entries are collected on the side and reach `out` only once the whole record has been
  // read.
  out.models = std::move(models.entries);
  return Ok();
}

std::string_view hf_mirror_endpoint() { return QR_HF_MIRROR_ENDPOINT; }
std::string_view hf_hub_endpoint() { return QR_HF_HUB_ENDPOINT; }

// The mirror has priority 1 and the hub 2, which leaves 0 for a custom source. Repository "a/b"
// and file "config.json" give "{base}/a/b/resolve/main/config.json"; the two texts are inserted as
// they are, so they must already be fit for an address.
std::vector<ModelDownloadSource> hf_dual_sources(std::string_view repository,
                                                 std::string_view file_path) {
  auto url = [&](std::string_view base) {
    return message("{}/{}/resolve/main/{}", base, repository, file_path);
  };
  return {{"HF-Mirror 国内主源", url(hf_mirror_endpoint()), 1},
          {"HuggingFace 官方备用源", url(hf_hub_endpoint()), 2}};
}

std::vector<ModelDownloadSpec> builtin_model_download_manifest() {
  const auto uie_sha = optional_text(builtin_expected_sha256_uie());
  const auto lfm_sha = optional_text(builtin_expected_sha256_lfm25());
  std::vector<ModelDownloadSpec> specs(4);
  specs[0].model_id = "tessfold";
  specs[0].artifact_filename = "builtin-heuristic-baseline";

  specs[1].model_id = "uie";
  specs[1].artifact_filename = "model.int8.onnx";
  // The sum of the files below: 102458627 + 439118 + 2067 = 102899812. The catalogue takes this
  // figure while `plan_package` adds up the files itself, so a changed file size must be changed
  // here too.
  specs[1].expected_bytes = 102899812;
  // The hash describes the main model file, not the package as a whole, which is why the first
  // file below carries the same value.
  specs[1].expected_sha256 = uie_sha;
  specs[1].files = {hf_file(kUieRepo, "model.int8.onnx", "model.int8.onnx", 102458627, uie_sha),
                    hf_file(kUieRepo, "tokenizer.json", "tokenizer.json", 439118, std::nullopt),
                    hf_file(kUieRepo, "config.json", "config.json", 2067, std::nullopt)};
  specs[1].builtin_sources_enabled = true;

  // With no files and no built-in sources, this model can be planned only with a custom source;
  // otherwise `plan_single_file` answers an error.
  specs[2].model_id = "aiguard";
  specs[2].artifact_filename = "aiguard-0.6b-pii-q4.gguf";

  specs[3].model_id = "lfm25";
  specs[3].artifact_filename = "model_quantized.onnx";
  // Again the sum of the files: 178451275 + 2919362 + 1275 = 181371912.
  specs[3].expected_bytes = 181371912;
  specs[3].expected_sha256 = lfm_sha;
  specs[3].files = {
      hf_file(kLfm25Repo, "model_quantized.onnx", "onnx/model_quantized.onnx", 178451275, lfm_sha),
      hf_file(kLfm25Repo, "tokenizer.json", "tokenizer.json", 2919362, std::nullopt),
      hf_file(kLfm25Repo, "config.json", "config.json", 1275, std::nullopt)};
  specs[3].builtin_sources_enabled = true;
  return specs;
}

// The manifest is built anew on each call and the match is copied out, so a caller may change its
// spec without affecting later calls.
std::optional<ModelDownloadSpec> builtin_model_download_spec(std::string_view model_id) {
  for (auto& spec : builtin_model_download_manifest()) {
    if (spec.model_id == model_id) return spec;
  }
  return std::nullopt;
}

// Reads the spec's own sources only. A package keeps its sources on each file, and
// `plan_package_file` sorts those.
std::vector<ModelDownloadSource> sorted_builtin_sources(const ModelDownloadSpec& spec) {
  if (!spec.builtin_sources_enabled) return {};
  return sorted_by_priority(spec.sources);
}

// The result has no trailing slash, so callers can join with a single "/"; a base ending in
// "host/a//" ends in "host/a". The slashes go only after the host check, so the scheme's own
// slashes are never stripped. Letter case is kept, in the scheme as well.
Result<std::string> normalize_custom_source_base_url(std::string_view raw) {
  std::string_view t = trim(raw);
  if (t.empty()) return Err("自定义下载源地址不能为空");
  const std::size_t scheme = http_scheme_length(t);
  if (scheme == 0) return Err("自定义下载源地址必须以 http:// 或 https:// 开头");
  // A NUL would cut the address short wherever it is handed on as a C string.
  if (host_part(t, scheme).empty() || has_nul(t)) return Err("自定义下载源地址缺少有效主机名");
  while (!t.empty() && t.back() == '/') t.remove_suffix(1);
  return std::string(t);
}

Result<std::string> custom_manifest_url(std::string_view raw_base) {
  QR_ASSIGN_OR_RETURN(const std::string base, normalize_custom_source_base_url(raw_base));
  return base + "/manifest.json";
}

// The file name may hold no slash, so it is one segment of the address. Nested package paths are
// therefore joined in `plan_package_file` instead.
Result<std::string> custom_convention_artifact_url(std::string_view raw_base,
                                                   std::string_view model_id,
                                                   std::string_view file_name) {
  QR_ASSIGN_OR_RETURN(const std::string base, normalize_custom_source_base_url(raw_base));
  QR_TRY(validate_model_id(model_id));
  QR_ASSIGN_OR_RETURN(const std::string name, validate_artifact_filename(file_name));
  return message("{}/{}/{}", base, model_id, name);
}

Result<RemoteModelManifest> parse_remote_manifest(std::string_view text) {
  auto m = json::from_text<RemoteModelManifest>(text);
  if (!m) return Err(message("解析远端 manifest.json 失败: {}", m.error()));
  return std::move(*m);
}

// An absolute http or https address is kept as given and need not share the custom source's host.
// Anything else is a path below the base: "/uie/a.onnx" and "uie/a.onnx" give the same address.
// `normalized_base` is not checked here; it must come from `normalize_custom_source_base_url`.
Result<std::string> resolve_manifest_entry_url(std::string_view normalized_base,
                                               std::string_view entry_url) {
  const std::string_view t = trim(entry_url);
  if (t.empty()) return Err("manifest.json 中的下载地址不能为空");
  if (const std::size_t scheme = http_scheme_length(t); scheme != 0) {
    if (host_part(t, scheme).empty() || has_nul(t)) {
      return Err(message("manifest.json 中的下载地址缺少有效主机名: {}", t));
    }
    return std::string(t);
  }
  if (t.find("://") != std::string_view::npos) {
    return Err(message("manifest.json 中的下载地址协议不受支持: {}", t));
  }
  std::string_view rest = t;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  bool ok = !rest.empty() && rest.find('\\') == std::string_view::npos && !has_nul(rest);
  if (ok) {
    // Only a whole ".." segment is refused: "a/../b" fails while "a..b/c" passes. Empty and "."
    // segments pass too, unlike in `validate_relative_artifact_path`.
    for (std::string_view seg : split_slash(rest)) {
      if (seg == "..") ok = false;
    }
  }
  if (!ok) return Err(message("manifest.json 中的相对路径不合法: {}", t));
  return message("{}/{}", normalized_base, rest);
}

// The query and fragment go first, because they may hold slashes and dots of their own:
// "/m.onnx?v=1/2" gives "m.onnx". The scheme goes next, so that its slashes are not taken for a
// path and a bare host gives none.
std::optional<std::string> infer_filename_from_url(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (const std::size_t sep = url.find("://"); sep != std::string_view::npos) {
    url = url.substr(sep + 3);
  }
  const std::size_t slash = url.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto name = validate_artifact_filename(url.substr(slash + 1));
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ext;
  for (char c : std::string_view(*name).substr(dot + 1)) ext.push_back(ascii_lower(c));
  // None makes the caller keep the file name it already has. Only the comparison is in lower case;
  // "M.ONNX" is returned with its capitals.
  if (ext != "onnx" && ext != "gguf" && ext != "zip" && ext != "bin") return std::nullopt;
  return std::move(*name);
}

// Missing or blank input gives none, 64 hex digits give the same digits in lower case, and
// anything else is an error. The single letter case lets two spellings of one hash compare equal
// as text.
Result<std::optional<std::string>> normalize_optional_sha256(
    const std::optional<std::string>& value) {
  if (!value) return std::optional<std::string>();
  const std::string_view t = trim(*value);
  if (t.empty()) return std::optional<std::string>();
  const bool hex =
      t.size() == 64 && std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      });
  if (!hex) return Err(message("无效的 SHA-256 校验值: {}", t));
  std::string lower;
  for (char c : t) lower.push_back(ascii_lower(c));
  return std::optional<std::string>(std::move(lower));
}

// ".." is refused anywhere in the name, so "a..b.onnx" fails here although it would pass as a
// segment in `validate_relative_artifact_path`.
Result<std::string> validate_artifact_filename(std::string_view name) {
  const std::string_view t = trim(name);
  if (t.empty() || t == "." || t.find_first_of("/\\") != std::string_view::npos ||
      t.find("..") != std::string_view::npos || has_nul(t)) {
    return Err(message("无效的模型包文件名: {}", name));
  }
  return std::string(t);
}

// Refusing colons keeps out drive prefixes such as "C:". Refusing empty and "." segments leaves
// one spelling for each path, which the duplicate check in `plan_package` relies on: "a//b" and
// "./a" fail, "onnx/a.json" passes.
Result<std::string> validate_relative_artifact_path(std::string_view path) {
  const std::string_view t = trim(path);
  bool ok = !t.empty() && t.front() != '/' && t.front() != '\\' &&
            t.find_first_of("\\:") == std::string_view::npos && !has_nul(t);
  if (ok) {
    for (std::string_view seg : split_slash(t)) {
      if (seg.empty() || seg == "." || seg == "..") ok = false;
    }
  }
  if (!ok) return Err(message("无效的模型包相对路径: {}", path));
  return std::string(t);
}

namespace {

// Appends the sources of `more` whose address `list` does not hold yet, in their order.
void append_unlisted(std::vector<ModelDownloadSource>& list,
                     std::vector<ModelDownloadSource> more) {
  // Addresses are compared as exact text. The source already in `list` wins with its label and
  // priority, and since each insertion is recorded, repeats within `more` are dropped as well.
  std::set<std::string> taken;
  for (const ModelDownloadSource& s : list) taken.insert(s.url);
  for (ModelDownloadSource& s : more) {
    if (taken.insert(s.url).second) list.push_back(std::move(s));
  }
}

// The one file a single-file plan fetches, as its `ModelDownloadSpec` gives it and a manifest entry
// may change it.
struct SingleFileTarget {
  std::string file_name;
  std::optional<std::uint64_t> bytes;
  std::optional<std::string> sha256;
};

// The custom source's manifest entry for the model: it may rename the file, give its size and
// hash and its own address. An entry that turns a package into one file keeps no size or hash
// of the package's main file, which would not describe the file it names.
Result<ModelDownloadSource> manifest_entry_source(const std::string& base,
                                                  const ModelDownloadSpec& spec,
                                                  const RemoteManifestModelEntry& entry,
                                                  SingleFileTarget& target) {
  const bool package = !spec.files.empty();
  // The name is settled before the address, because the conventional address below contains it.
  if (entry.filename) {
    QR_ASSIGN_OR_RETURN(target.file_name, validate_artifact_filename(*entry.filename));
  }
  if (entry.bytes) {
    target.bytes = entry.bytes;
  } else if (package) {
    target.bytes.reset();
  }
  QR_ASSIGN_OR_RETURN(std::optional<std::string> entry_sha,
                      normalize_optional_sha256(entry.sha256));
  if (entry_sha) {
    target.sha256 = std::move(entry_sha);
  } else if (package) {
    target.sha256.reset();
  }
  if (!entry.url) {
    QR_ASSIGN_OR_RETURN(std::string url,
                        custom_convention_artifact_url(base, spec.model_id, target.file_name));
    return ModelDownloadSource{kCustomManifestSourceLabel, std::move(url), 0};
  }
  QR_ASSIGN_OR_RETURN(std::string url, resolve_manifest_entry_url(base, *entry.url));
  // A name in the entry wins over one read from the address. For "uie", an address ending in
  // "/new.onnx" changes the name to "new.onnx", while one ending in "/new.tar" leaves
  // "model.int8.onnx".
  if (!entry.filename) {
    if (auto inferred = infer_filename_from_url(url)) target.file_name = std::move(*inferred);
  }
  return ModelDownloadSource{kCustomManifestSourceLabel, std::move(url), 0};
}

// One file from the custom source (its manifest entry, else the conventional address) first,
// then the built-in sources not already listed.
Result<ResolvedDownloadPlan> plan_single_file(const ModelDownloadSpec& spec,
                                              const std::optional<std::string>& base,
                                              const RemoteManifestModelEntry* entry) {
  SingleFileTarget target;
  // The target starts with the spec's values and must be filled before `manifest_entry_source`
  // runs, which overwrites or clears them according to the entry.
  QR_ASSIGN_OR_RETURN(target.file_name, validate_artifact_filename(spec.artifact_filename));
  target.bytes = spec.expected_bytes;
  QR_ASSIGN_OR_RETURN(target.sha256, normalize_optional_sha256(spec.expected_sha256));
  ResolvedDownloadPlan plan;
  plan.model_id = spec.model_id;
  if (entry != nullptr) {
    assert(base && "a manifest entry is only looked up with a custom source");
    QR_ASSIGN_OR_RETURN(ModelDownloadSource source,
                        manifest_entry_source(*base, spec, *entry, target));
    plan.sources.push_back(std::move(source));
  } else if (base) {
    QR_ASSIGN_OR_RETURN(std::string url,
                        custom_convention_artifact_url(*base, spec.model_id, target.file_name));
    plan.sources.push_back({kCustomSourceLabel, std::move(url), 0});
  }
  // These are the spec's own sources, not those of a package's files. The built-in packages have
  // none at this level, so when an entry turns one into a single file, the custom source is the
  // only one left.
  append_unlisted(plan.sources, sorted_builtin_sources(spec));
  if (plan.sources.empty()) {
    return Err(
        message("模型 {} 暂无公开直链，请使用「手动导入」或在下载源设置中配置自定义镜像/内网源",
                spec.model_id));
  }
  plan.artifact_filename = std::move(target.file_name);
  plan.expected_bytes = target.bytes;
  plan.expected_sha256 = std::move(target.sha256);
  return plan;
}

// One file of a package (its path already checked): the custom source's conventional address
// first, then the file's built-in sources not already listed.
Result<ResolvedArtifactFile> plan_package_file(const ModelDownloadSpec& spec,
                                               const ModelArtifactFile& file, std::string path,
                                               const std::optional<std::string>& base) {
  QR_ASSIGN_OR_RETURN(std::optional<std::string> sha,
                      normalize_optional_sha256(file.expected_sha256));
  ResolvedArtifactFile resolved{std::move(path), std::move(sha), file.expected_bytes, {}};
  if (base) {
    // `path` has been moved from by now, so the address reads `resolved.relative_path`. Slashes in
    // it are kept, giving for example "{base}/uie/onnx/a.json".
    resolved.sources.push_back(
        {kCustomSourceLabel, message("{}/{}/{}", *base, spec.model_id, resolved.relative_path), 0});
  }
  if (spec.builtin_sources_enabled) {
    append_unlisted(resolved.sources, sorted_by_priority(file.sources));
  }
  // One file without a source fails the whole package, so a plan never lists a file that has
  // nowhere to come from.
  if (resolved.sources.empty()) {
    return Err(message("模型 {} 的文件 {} 暂无可用下载源", spec.model_id, resolved.relative_path));
  }
  return resolved;
}

// Every file of a package, each path once; the expected size is the sum of the files' sizes
// when every file gives one.
Result<ResolvedDownloadPlan> plan_package(const ModelDownloadSpec& spec,
                                          const std::optional<std::string>& base) {
  ResolvedDownloadPlan plan;
  plan.model_id = spec.model_id;
  std::uint64_t total = 0;
  bool all_sizes = true;
  std::set<std::string> seen;
  for (const ModelArtifactFile& file : spec.files) {
    QR_ASSIGN_OR_RETURN(std::string path, validate_relative_artifact_path(file.relative_path));
    // `insert` stores a copy, so `path` is still whole for the error text and for the move below.
    if (!seen.insert(path).second) {
      return Err(message("模型 {} 的多文件清单包含重复路径: {}", spec.model_id, path));
    }
    QR_ASSIGN_OR_RETURN(ResolvedArtifactFile resolved,
                        plan_package_file(spec, file, std::move(path), base));
    if (file.expected_bytes) {
      total = saturating_add(total, *file.expected_bytes);
    } else {
      all_sizes = false;
    }
    plan.files.push_back(std::move(resolved));
  }
  QR_ASSIGN_OR_RETURN(plan.artifact_filename, validate_artifact_filename(spec.artifact_filename));
  QR_ASSIGN_OR_RETURN(plan.expected_sha256, normalize_optional_sha256(spec.expected_sha256));
  // A partial sum would be too small, so one missing size discards it: files of 10, unknown and 5
  // bytes give the spec's own figure, not 15.
  plan.expected_bytes = all_sizes ? std::optional<std::uint64_t>(total) : spec.expected_bytes;
  return plan;
}

}  // namespace

Result<ResolvedDownloadPlan> resolve_download_plan(
    const ModelDownloadSpec& spec, const std::optional<std::string>& custom_base,
    const std::optional<RemoteModelManifest>& manifest) {
  QR_TRY(validate_model_id(spec.model_id));
  if (spec.model_id == kBaselineModelId) return Err("内置基线模型无需下载");
  std::optional<std::string> base;
  // A blank custom address counts as not set. One that is filled in but malformed is an error and
  // does not fall back to the built-in sources.
  if (custom_base && !trim(*custom_base).empty()) {
    QR_ASSIGN_OR_RETURN(base, normalize_custom_source_base_url(*custom_base));
  }
  const RemoteManifestModelEntry* entry = nullptr;
  // Without a custom base the manifest is ignored, which is what the assertion in
  // `plan_single_file` relies on. The pointer refers into the caller's manifest, which outlives
  // the planning.
  if (base && manifest) {
    if (auto it = manifest->models.find(spec.model_id); it != manifest->models.end()) {
      entry = &it->second;
    }
  }
  // The manifest's entry names one file, which then replaces a package's list.
  if (entry != nullptr || spec.files.empty()) return plan_single_file(spec, base, entry);
  return plan_package(spec, base);
}

void apply_manifest_specs_to_catalog(std::vector<OfflineModelInfo>& rows,
                                     const std::vector<ModelDownloadSpec>& specs,
                                     const std::optional<std::string>& custom_base) {
  std::map<std::string_view, const ModelDownloadSpec*> by_id;
  // The keys are views of the ids in `specs`, which must stay unchanged while the map is used. A
  // repeated id keeps its last spec.
  for (const auto& spec : specs) by_id[spec.model_id] = &spec;
  // Unlike in `resolve_download_plan`, a malformed custom address is no error here; it just makes
  // no row downloadable.
  const bool custom_ok = custom_base && normalize_custom_source_base_url(*custom_base).has_value();
  for (OfflineModelInfo& row : rows) {
    const auto it = by_id.find(row.id);
    if (it == by_id.end()) continue;
    const ModelDownloadSpec& spec = *it->second;
    row.artifactFilename = spec.artifact_filename;
    row.expectedBytes = spec.expected_bytes;
    row.expectedSha256 = spec.expected_sha256;
    bool builtin_cover = false;
    if (spec.builtin_sources_enabled) {
      // A package is covered only when each of its files has a source, matching `plan_package`,
      // which fails as soon as one file has none.
      builtin_cover = spec.files.empty()
                          ? !spec.sources.empty()
                          : std::all_of(spec.files.begin(), spec.files.end(),
                                        [](const auto& f) { return !f.sources.empty(); });
    }
    // A well-formed custom address is enough for any row with a spec except the baseline; whether
    // that source holds the file is not asked here.
    row.downloadAvailable = row.id != kBaselineModelId && (builtin_cover || custom_ok);
  }
}

void apply_download_manifest_to_catalog(std::vector<OfflineModelInfo>& rows,
                                        const std::optional<std::string>& custom_base) {
  apply_manifest_specs_to_catalog(rows, builtin_model_download_manifest(), custom_base);
}

std::string url_without_credentials(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  const std::size_t auth_start = sep + 3;
  // The authority ends at the first of these characters, so an "@" later in the path or query is
  // left alone. When none is found, `auth_end` is `npos` and the authority runs to the end.
  const std::size_t auth_end = url.find_first_of("/?#", auth_start);
  const std::string_view authority = url.substr(auth_start, auth_end - auth_start);
  // The last "@" separates the credentials from the host, so "me:p@ss@host" keeps only "host". A
  // text without "://" was returned unchanged above.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, auth_start));
  out += authority.substr(at + 1);
  if (auth_end != std::string_view::npos) out += url.substr(auth_end);
  return out;
}

}  // namespace qr
