// Downloading a model published as several files (weights, tokenizer, configuration) into
// `.downloads/{id}/`: each file from its own sources with resumption, verified and moved to its
// final name on arrival, files verified by an earlier run skipped, then the whole package
// installed through a staging folder.
#ifndef QR_MODELS_PACKAGE_DOWNLOAD_H_
#define QR_MODELS_PACKAGE_DOWNLOAD_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "models/download_transfer.h"

namespace qr {

struct CompletedArtifactFile {
  std::string relative_path;
  std::filesystem::path final_path;
  std::string sha256;
  std::optional<std::string> expected_sha256;
  std::optional<std::string> source_url;
};

// (size, SHA-256) after the size and hash checks.
Result<std::pair<std::uint64_t, std::string>> verify_single_artifact_file(
    const std::filesystem::path& path, std::optional<std::uint64_t> expected_bytes,
    const std::optional<std::string>& expected_sha256);

Result<DownloadModelOutcome> stage_and_install_multifile_package(
    const std::filesystem::path& models_dir, const std::string& model_id,
    const std::vector<CompletedArtifactFile>& files, const CancellationToken* cancel = nullptr);

Result<DownloadModelOutcome> execute_multifile_download_plan(
    const std::filesystem::path& models_dir, const ResolvedDownloadPlan& plan,
    DownloadContext& ctx);

}  // namespace qr

#endif  // QR_MODELS_PACKAGE_DOWNLOAD_H_
