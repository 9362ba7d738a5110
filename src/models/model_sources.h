// Where model files are downloaded from and the plan of a download: the built-in manifest,
// custom-source addresses and `manifest.json`, file-name / path / SHA-256 validation, and the
// catalogue's `downloadAvailable`. Pure computation: reads no disk and no settings (the page's
// catalogue, which does, is `models/model_catalog.h`).
#ifndef QR_MODELS_MODEL_SOURCES_H_
#define QR_MODELS_MODEL_SOURCES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/json_reader.h"
#include "domain/model_records.h"

namespace qr {

struct ModelDownloadSource {
  std::string label;
  std::string url;
  std::uint8_t priority = 0;  // lower first: 0 custom, 1 mirror, 2 hub

  friend bool operator==(const ModelDownloadSource&, const ModelDownloadSource&) = default;
};

struct ModelArtifactFile {
  std::string relative_path;
  std::optional<std::string> expected_sha256;
  std::optional<std::uint64_t> expected_bytes;
  std::vector<ModelDownloadSource> sources;
};

struct ModelDownloadSpec {
  std::string model_id;
  std::string artifact_filename;
  std::optional<std::string> expected_sha256;
  std::optional<std::uint64_t> expected_bytes;
  std::vector<ModelDownloadSource> sources;
  std::vector<ModelArtifactFile> files;
  bool builtin_sources_enabled = false;
};

struct ResolvedArtifactFile {
  std::string relative_path;
  std::optional<std::string> expected_sha256;
  std::optional<std::uint64_t> expected_bytes;
  std::vector<ModelDownloadSource> sources;

  friend bool operator==(const ResolvedArtifactFile&, const ResolvedArtifactFile&) = default;
};

// Single-file exactly when `files` is empty (then `sources` is not).
struct ResolvedDownloadPlan {
  std::string model_id;
  std::string artifact_filename;
  std::optional<std::string> expected_sha256;
  std::optional<std::uint64_t> expected_bytes;
  std::vector<ModelDownloadSource> sources;
  std::vector<ResolvedArtifactFile> files;
};

struct RemoteManifestModelEntry {
  std::optional<std::string> url;
  std::optional<std::string> sha256;
  std::optional<std::uint64_t> bytes;
  std::optional<std::string> filename;
};

struct RemoteModelManifest {
  std::uint32_t version = 1;
  std::map<std::string, RemoteManifestModelEntry> models;
};

Status read_json(json::Reader& r, RemoteManifestModelEntry& out);
Status read_json(json::Reader& r, RemoteModelManifest& out);

inline constexpr char kCustomSourceLabel[] = "自定义源";
inline constexpr char kCustomManifestSourceLabel[] = "自定义源 (manifest.json)";

// The HTTPS bases (no trailing "/") of the two built-in endpoints; build options.
std::string_view hf_mirror_endpoint();
std::string_view hf_hub_endpoint();

std::vector<ModelDownloadSource> hf_dual_sources(std::string_view repository,
                                                 std::string_view file_path);
std::vector<ModelDownloadSpec> builtin_model_download_manifest();
std::optional<ModelDownloadSpec> builtin_model_download_spec(std::string_view model_id);
std::vector<ModelDownloadSource> sorted_builtin_sources(const ModelDownloadSpec& spec);

Result<std::string> normalize_custom_source_base_url(std::string_view raw);
Result<std::string> custom_manifest_url(std::string_view raw_base);
Result<std::string> custom_convention_artifact_url(std::string_view raw_base,
                                                   std::string_view model_id,
                                                   std::string_view file_name);
Result<RemoteModelManifest> parse_remote_manifest(std::string_view text);
Result<std::string> resolve_manifest_entry_url(std::string_view normalized_base,
                                               std::string_view entry_url);
std::optional<std::string> infer_filename_from_url(std::string_view url);
Result<std::optional<std::string>> normalize_optional_sha256(
    const std::optional<std::string>& value);
Result<std::string> validate_artifact_filename(std::string_view name);
Result<std::string> validate_relative_artifact_path(std::string_view path);

// The plan of one model's download. A custom source (`custom_base`, normalised here) comes
// first; its manifest's entry for the model, when there is one, makes the plan a single file even
// for a package. Fails with the first invalid name, path, hash or address, or when a file has no
// source at all.
Result<ResolvedDownloadPlan> resolve_download_plan(
    const ModelDownloadSpec& spec, const std::optional<std::string>& custom_base,
    const std::optional<RemoteModelManifest>& manifest);

void apply_manifest_specs_to_catalog(std::vector<OfflineModelInfo>& rows,
                                     const std::vector<ModelDownloadSpec>& specs,
                                     const std::optional<std::string>& custom_base);
void apply_download_manifest_to_catalog(std::vector<OfflineModelInfo>& rows,
                                        const std::optional<std::string>& custom_base);

// The address without a user name or password, for storing where a file came from.
std::string url_without_credentials(std::string_view url);

}  // namespace qr

#endif  // QR_MODELS_MODEL_SOURCES_H_
