// Fetching model files over HTTP(S) into partial files that survive failures: the per-source
// procedure with range resumption (shared by single files and packages), verification of a
// finished single file, and the single-file download from first byte to installed folder.
#ifndef QR_MODELS_DOWNLOAD_TRANSFER_H_
#define QR_MODELS_DOWNLOAD_TRANSFER_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/cancellation.h"
#include "base/result.h"
#include "models/model_downloader.h"
#include "models/model_import.h"
#include "models/model_sources.h"
#include "net/http_client.h"

namespace qr {

using DownloadModelOutcome = ImportModelOutcome;

// Free bytes of the volume that holds `path`, none when the system cannot say.
std::optional<std::uint64_t> volume_free_bytes(const std::filesystem::path& path);

// How far a download may write. A source that announces no size could otherwise stream until the
// disk is full: a file whose size the plan does not give stops at the ceiling (counted over the
// whole model, all files of a package together), and every file stops where the models folder's
// volume would keep less than the reserve. Past either, the partial file is deleted and the
// download ends with a message saying which.
struct DownloadLimits {
  // Well above the largest package of the catalogue (under a gigabyte).
  std::uint64_t max_unsized_bytes = 8ull << 30;
  // Room the installation still needs (it copies the file once more) and the desktop with it.
  std::uint64_t min_free_bytes = 256ull << 20;
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_bytes =
      volume_free_bytes;
};

// What one download shares between its requests.
struct DownloadContext {
  net::HttpClient& client;
  const CancellationToken& token;
  const ProgressCallback& progress;
  std::string model_id;
  DownloadLimits limits = {};
};

// The client of model downloads: 15 s to connect, 60 s without data. Fails with
// "初始化 HTTP 下载客户端失败: …".
Result<net::HttpClient> build_http_client(net::HttpClientOptions options = {});

// "a/model.onnx" → "a/model.onnx.part".
std::filesystem::path append_part_suffix(const std::filesystem::path& path);

// The total after the last "/" of a Content-Range value: "bytes 100-199/5000" → 5000; none for
// "*", garbage or overflow.
std::optional<std::uint64_t> parse_content_range_total(std::string_view value);

// One file's values for the per-source procedure. Reports count the whole package: `base` bytes
// already verified before this file, and the package total when there is one.
struct PartTarget {
  std::filesystem::path part;
  std::optional<std::uint64_t> expected_bytes;
  std::uint64_t base = 0;
  bool in_package = false;
  std::optional<std::uint64_t> package_total;
};

namespace source_outcome {
struct Completed {
  std::string url;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};
struct Failed {
  std::string message;
};
// Already in report terms (package bytes for a package file); `total` absent means "use the
// caller's fallback".
struct Cancelled {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};
// A limit of `DownloadLimits` was reached: the partial file is gone and no other source is tried.
struct Stopped {
  std::string message;
};
}  // namespace source_outcome
using SourceOutcome = std::variant<source_outcome::Completed, source_outcome::Failed,
                                   source_outcome::Cancelled, source_outcome::Stopped>;

SourceOutcome download_from_source(DownloadContext& ctx, const ModelDownloadSource& source,
                                   const PartTarget& target);

// The sources of one file tried in order until one completes. A cancellation is reported here
// (with `fallback_total` when the stream knew no total); failures are collected as
// "{label}: {message}"; a limit reached ends the run with its message in `stopped`.
struct SourcesRun {
  std::optional<source_outcome::Completed> completed;
  bool cancelled = false;
  std::optional<std::string> stopped;
  std::vector<std::string> errors;
};
SourcesRun try_sources_in_order(DownloadContext& ctx,
                                const std::vector<ModelDownloadSource>& sources,
                                const PartTarget& target,
                                std::optional<std::uint64_t> fallback_total);

// The collected source failures joined with "；".
std::string join_source_errors(const std::vector<std::string>& errors);

// The SHA-256 of a finished single-file download, after the size and hash checks.
Result<std::string> verify_downloaded_part(const std::filesystem::path& part,
                                           const ResolvedDownloadPlan& plan);

Result<DownloadModelOutcome> execute_download_plan(const std::filesystem::path& models_dir,
                                                   const ResolvedDownloadPlan& plan,
                                                   DownloadContext& ctx);

// Size of a file, 0 when it cannot be read.
std::uint64_t file_size_or_zero(const std::filesystem::path& path);

}  // namespace qr

#endif  // QR_MODELS_DOWNLOAD_TRANSFER_H_
