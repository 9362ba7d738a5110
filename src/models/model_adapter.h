// The model catalogue: the four built-in rows, what the models folder holds for each of them,
// weight-file rules, file hashing, `.installed.json`, uninstall and model-id validation.
// Every function is synchronous, keeps no state and touches only the models folder it is given.
#ifndef QR_MODELS_MODEL_ADAPTER_H_
#define QR_MODELS_MODEL_ADAPTER_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/model_records.h"

namespace qr {

// The built-in heuristic baseline: no folder, never downloaded, imported or uninstalled.
inline constexpr std::string_view kBaselineModelId = "tessfold";

// The expected SHA-256 of the main weight file of the two downloadable packages; empty when
// the build did not set them (then the file counts as unverified, never as a mismatch).
std::string_view builtin_expected_sha256_uie();
std::string_view builtin_expected_sha256_lfm25();

std::vector<OfflineModelInfo> default_model_definitions();

// The rows, same order, with installed / localPath / installOrigin / verificationStatus /
// installedAt filled from the folder. Never fails: unreadable folders count as empty.
std::vector<OfflineModelInfo> scan_catalog_in_dir(const std::filesystem::path& models_dir,
                                                  std::vector<OfflineModelInfo> rows);

// Appends every weight file below `folder` (any depth, hidden entries and symbolic links
// skipped) in directory order.
void collect_weight_files(const std::filesystem::path& folder,
                          std::vector<std::filesystem::path>& out);

// The weight files below `folder`, ascending component by component.
std::vector<std::filesystem::path> find_valid_weight_files(const std::filesystem::path& folder);

// "onnx", "gguf" or "bin", ASCII case ignored.
bool is_valid_weight_extension(const std::filesystem::path& path);

// 64 lower-case hex digits.
Result<std::string> compute_file_sha256(const std::filesystem::path& path);

// Absent on any failure (missing, unreadable, invalid).
std::optional<InstalledModelMetadata> read_installed_metadata(
    const std::filesystem::path& model_dir);
Status write_installed_metadata(const std::filesystem::path& model_dir,
                                const InstalledModelMetadata& meta);

Status uninstall_model_in_dir(const std::filesystem::path& models_dir, std::string_view model_id);

// Non-empty, ASCII letters, digits, '_' and '-' only: always safe as one path component.
Status validate_model_id(std::string_view model_id);

}  // namespace qr

#endif  // QR_MODELS_MODEL_ADAPTER_H_
