// The entry of a model download: the refusals (strict offline mode, bad id, the baseline, no free
// slot), the custom source's optional `manifest.json`, the plan, and the hand-over to the
// single-file or package procedure.
#ifndef QR_MODELS_DOWNLOAD_ORCHESTRATION_H_
#define QR_MODELS_DOWNLOAD_ORCHESTRATION_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "domain/app_settings.h"
#include "models/download_transfer.h"
#include "models/model_downloader.h"
#include "models/model_sources.h"
#include "net/http_client.h"

namespace qr {

inline constexpr char kStrictOfflineDownloadRefusal[] =
    "当前已开启严格纯离线模式，已禁止应用内模型下载。请先关闭严格纯离线模式，或使用「手动导入」安装"
    "模型包。";

// A manifest larger than this counts as no manifest.
inline constexpr std::uint64_t kMaxManifestBytes = 4ull << 20;

// Runs on the calling (worker) thread until the download ends. `client_options` are the
// production defaults; tests shorten the timers and hand in their certificate.
Result<DownloadModelOutcome> download_model_with_spec(
    ModelDownloadManager& manager, const std::filesystem::path& models_dir,
    const ModelDownloadSpec& spec, const AppSettings& settings, const ProgressCallback& progress,
    net::HttpClientOptions client_options = {},
    std::chrono::milliseconds manifest_timeout = std::chrono::milliseconds(10000));

// A manifest body as text: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) wins and is removed,
// else the Content-Type's charset, else UTF-8; malformed sequences become U+FFFD.
std::string decode_manifest_body(std::string_view body,
                                 const std::optional<std::string>& content_type);

}  // namespace qr

#endif  // QR_MODELS_DOWNLOAD_ORCHESTRATION_H_
