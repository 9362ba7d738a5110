/*
 * Takes a model download from the request to the procedure that transfers it.
 * download_model_with_spec() first applies the refusals, which return without a progress report
 * here, then takes a slot and builds the client. From there on, a cancelled manifest fetch or a
 * plan that cannot be made is reported to the progress callback as well as returned. The custom
 * source's manifest is optional: when it cannot be fetched or parsed, the plan is made without it.
 * The plan's file list then picks the package or the single-file procedure.
 */
#include "models/download_orchestration.h"

#include <cassert>

#include "base/text.h"
#include "formats/text_decode.h"
#include "models/model_adapter.h"
#include "models/package_download.h"
#include "telemetry/telemetry.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

// The charset parameter of a Content-Type value, quotes removed.
std::optional<std::string> charset_of(std::string_view content_type) {
  // Starting at the first semicolon skips the media type: text/plain; charset="GBK" has one
  // parameter to read, and the answer is GBK without quotes.
  std::size_t pos = content_type.find(';');
  while (pos != std::string_view::npos) {
    const std::size_t next = content_type.find(';', pos + 1);
    // For the last parameter `next` is npos; the count is then far too large, and substr stops at
    // the end of the text.
    const std::string_view param = trim(content_type.substr(pos + 1, next - pos - 1));
    // Moved on before the checks below, whose `continue` would otherwise read the same parameter
    // again without end.
    pos = next;
    const std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (ascii_lower(trim(param.substr(0, eq))) != "charset") continue;
    std::string_view value = trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

// The manifest of the custom source, none on any failure; an error only when cancelled.
Result<std::optional<RemoteModelManifest>> fetch_optional_remote_manifest(
    net::HttpClient& client, const CancellationToken& token, std::string_view base,
    std::chrono::milliseconds timeout) {
  const auto url = custom_manifest_url(base);
  if (!url) return std::optional<RemoteModelManifest>();
  TelemetryState::global().record_outbound_request(kPurposeModelManifest, *url);
  net::HttpRequest request;
  request.url = *url;
  request.total_timeout = timeout;
  request.on_redirect = [](const std::string& next) {
    TelemetryState::global().record_outbound_request(kPurposeModelManifest, next);
  };
  const net::FetchedText fetched = net::fetch_capped(client, request, token, kMaxManifestBytes);
  // Tested before the general failure, because a cancel must stop the whole download, while other
  // unfinished ends merely mean there is no manifest.
  if (fetched.result.end == net::HttpEnd::cancelled) return ErrCancelled(kModelDownloadCancelled);
  if (fetched.result.end != net::HttpEnd::finished) return std::optional<RemoteModelManifest>();
  if (fetched.head.status < 200 || fetched.head.status > 299) {
    return std::optional<RemoteModelManifest>();
  }
  auto manifest =
      parse_remote_manifest(decode_manifest_body(fetched.body, fetched.head.content_type));
  if (!manifest) return std::optional<RemoteModelManifest>();
  return std::optional<RemoteModelManifest>(std::move(*manifest));
}

}  // namespace

std::string decode_manifest_body(std::string_view body,
                                 const std::optional<std::string>& content_type) {
  if (body.starts_with("\xEF\xBB\xBF")) return utf8_lossy(body.substr(3));
  // The mark is cut off here, so the label itself has to name the byte order.
  if (body.starts_with("\xFF\xFE")) return decode_with("UTF-16LE", body.substr(2));
  if (body.starts_with("\xFE\xFF")) return decode_with("UTF-16BE", body.substr(2));
  if (content_type) {
    if (auto charset = charset_of(*content_type)) {
      const std::string label = ascii_lower(*charset);
      if (label != "utf-8" && label != "utf8") return decode_with(label.c_str(), body);
    }
  }
  return utf8_lossy(body);
}

Result<DownloadModelOutcome> download_model_with_spec(
    ModelDownloadManager& manager, const fs::path& models_dir, const ModelDownloadSpec& spec,
    const AppSettings& settings, const ProgressCallback& progress,
    net::HttpClientOptions client_options, std::chrono::milliseconds manifest_timeout) {
  if (settings.strictOfflineMode || manager.strict_offline()) {
    return Err(kStrictOfflineDownloadRefusal);
  }
  QR_TRY(validate_model_id(spec.model_id));
  if (spec.model_id == kBaselineModelId) return Err("内置基线模型无需下载");
  // Kept in a local until the function returns: guard and token are names for its parts, and the
  // transfer at the end still uses the token.
  QR_ASSIGN_OR_RETURN(auto slot, manager.acquire_slot(spec.model_id));
  auto& [guard, token] = slot;
  // Strict offline mode may have been switched on after the preferences were read.
  if (manager.strict_offline()) return Err(kStrictOfflineDownloadRefusal);
  QR_ASSIGN_OR_RETURN(net::HttpClient client, build_http_client(std::move(client_options)));
  DownloadContext ctx{client, token, progress, spec.model_id};

  std::optional<std::string> custom_base;
  if (settings.customModelSourceUrl) {
    std::string trimmed = trim_copy(*settings.customModelSourceUrl);
    // An address of nothing but blanks counts as no custom source, so no manifest is asked for and
    // the plan is made without either.
    if (!trimmed.empty()) custom_base = std::move(trimmed);
  }
  std::optional<RemoteModelManifest> manifest;
  if (custom_base) {
    auto fetched = fetch_optional_remote_manifest(client, token, *custom_base, manifest_timeout);
    if (!fetched) {
      assert(fetched.cancelled() && "a manifest that cannot be had counts as none");
      // Reported as 0 of the expected bytes, since no model data has been requested yet.
      emit_progress(progress, spec.model_id, 0, spec.expected_bytes, 0, DownloadStage::cancelled,
                    std::nullopt);
      return std::move(fetched).failure();
    }
    manifest = std::move(*fetched);
  }
  auto plan = resolve_download_plan(spec, custom_base, manifest);
  if (!plan) {
    emit_progress(progress, spec.model_id, 0, spec.expected_bytes, 0, DownloadStage::error,
                  plan.error());
    return Err(std::move(plan).error());
  }
  if (!plan->files.empty()) return execute_multifile_download_plan(models_dir, *plan, ctx);
  return execute_download_plan(models_dir, *plan, ctx);
}

}  // namespace qr
