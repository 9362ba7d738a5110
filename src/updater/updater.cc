/*
 * Asks the release endpoint for a manifest, fetches the package it names and hands a verified
 * package to the installer. A check yields a release only when its version is above the running
 * one. A download gathers the package in memory under the size cap and returns it once the
 * signature over the whole buffer holds. Install takes its bytes from the caller, so it verifies
 * them again before the installer sees them. Failures come back as Err with a text, and the build
 * function settles the endpoint, key and client before an updater exists.
 */
#include "updater/updater.h"

#include "base/message.h"
#include "formats/file_io.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "telemetry/telemetry.h"
#include "updater/minisign.h"

namespace qr {
namespace {

// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::uint64_t kMaxManifestBytes = 1 << 20;

bool is_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

std::string failure_text(const net::HttpResult& r) {
  return r.error.empty() ? std::string("请求提前结束") : r.error;
}

std::string package_too_large(std::uint64_t cap) {
  return message("更新包超过 {} 上限", byte_limit_text(cap));
}

class HttpUpdater : public Updater {
 public:
  HttpUpdater(UpdaterSettings settings, MinisignPublicKey key, net::HttpClient client)
      : settings_(std::move(settings)), key_(key), client_(std::move(client)) {}

  const std::string& endpoint() const override { return settings_.endpoints.front(); }

  Result<std::optional<ReleaseInfo>> check() override {
    net::HttpRequest request;
    request.url = endpoint();
    request.accept = "application/json";
    request.on_redirect = redirect_recorder(kPurposeUpdateCheck);
    net::FetchedText got = net::fetch_capped(client_, request, token_, kMaxManifestBytes);
    if (got.too_large) return Err(std::string("更新清单过大，不是有效的更新清单"));
    if (got.result.end != net::HttpEnd::finished) return Err(failure_text(got.result));
    // 204 also lies in the 2xx range, so it has to be taken here, before the body is parsed as a
    // manifest.
    if (got.head.status == 204) return std::optional<ReleaseInfo>();
    if (got.head.status < 200 || got.head.status > 299) {
      return Err(message("更新服务器返回错误（HTTP {}）", net::status_text(got.head.status)));
    }
    auto release = parse_release_manifest(got.body);
    if (!release) return Err(release.error());
    auto version = parse_semver(release->version);
    // Equal counts as nothing newer: running 0.3.0 against a manifest of 0.3.0 compares to 0. A
    // version that does not parse ends the same way, without an error.
    if (!version || compare_semver(*version, settings_.current) <= 0) {
      return std::optional<ReleaseInfo>();
    }
    return std::optional<ReleaseInfo>(std::move(*release));
  }

  Result<std::vector<std::uint8_t>> download(const ReleaseInfo& release,
                                             const UpdatePieceFn& on_piece,
                                             const std::function<void()>& after_last) override {
    if (!is_https(release.url)) return Err(std::string("更新包地址不是 https，已拒绝下载"));
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint64_t> total;
    // The callbacks below can only stop the transfer; this carries their reason out to the caller.
    std::string refusal;
    net::HttpRequest request;
    request.url = release.url;
    request.accept = "application/octet-stream";
    request.on_redirect = redirect_recorder(kPurposeUpdateDownload);
    net::HttpResult r = client_.get(
        request, token_,
        [&](const net::HttpResponseHead& head) {
          if (head.status < 200 || head.status > 299) {
            refusal = message("下载更新包失败（HTTP {}）", net::status_text(head.status));
            return net::HeadAction::stop;
          }
          total = head.content_length;
          if (total && *total > settings_.max_package_bytes) {
            refusal = package_too_large(settings_.max_package_bytes);
            return net::HeadAction::stop;
          }
          // Reserved only after the cap check, so an announced length cannot claim more memory
          // than the cap allows.
          if (total) bytes.reserve(static_cast<std::size_t>(*total));
          return net::HeadAction::read_body;
        },
        [&](std::string_view chunk) {
          // Counts the bytes that really arrive, since the announced length may be absent. With a
          // cap of 10 and 8 bytes held, a chunk of 3 is refused before it is added.
          if (bytes.size() + chunk.size() > settings_.max_package_bytes) {
            refusal = package_too_large(settings_.max_package_bytes);
            return false;
          }
          bytes.insert(bytes.end(), chunk.begin(), chunk.end());
          on_piece(chunk.size(), total);
          return true;
        });
    // Checked before the end state, so a stop made by the callbacks reports its own reason and not
    // a general transfer failure.
    if (!refusal.empty()) return Err(std::move(refusal));
    if (r.end != net::HttpEnd::finished) return Err(failure_text(r));
    // Runs when the transfer is complete but before verification, so it does not mean that the
    // package was accepted.
    after_last();
    if (auto verified = verify_minisign(key_, release.signature, bytes); !verified) {
      return Err(verified.error());
    }
    return bytes;
  }

  Status install(const ReleaseInfo& release, std::span<const std::uint8_t> package) override {
    QR_TRY(verify_minisign(key_, release.signature, package));
    if (!settings_.installer) return Err(std::string("此版本没有可用的更新安装程序"));
    return settings_.installer->install(package, release);
  }

 private:
  // Without a recorder the request gets an empty function. Otherwise the returned function holds
  // `this`, so it must not be called after the updater is gone.
  std::function<void(const std::string&)> redirect_recorder(const char* purpose) const {
    if (!settings_.record_redirect) return {};
    return [this, purpose](const std::string& url) { settings_.record_redirect(purpose, url); };
  }

  UpdaterSettings settings_;
  MinisignPublicKey key_;
  net::HttpClient client_;
  CancellationToken token_;  // nothing cancels an update once it runs
};

}  // namespace

Result<std::unique_ptr<Updater>> build_updater(UpdaterSettings settings) {
  // Leaving here on an empty list is what lets endpoint() call front() without a check of its own.
  if (settings.endpoints.empty()) return std::unique_ptr<Updater>();
  if (!is_https(settings.endpoints.front())) {
    return Err(std::string("更新地址必须使用 https"));
  }
  auto key = parse_minisign_public_key(settings.pubkey);
  if (!key) return Err(key.error());
  net::HttpClientOptions options;
  options.https_only = true;
  options.test_ca_pem = settings.test_ca_pem;
  auto client = net::HttpClient::create(std::move(options));
  if (!client) return Err(client.error());
  // The settings are moved last, after the key text and the test certificate have been read from
  // them.
  return std::unique_ptr<Updater>(new HttpUpdater(std::move(settings), *key, std::move(*client)));
}

}  // namespace qr
