#include "app/app_config.h"

#include "base/message.h"

// The release server and its signing key are build options; both stay empty until a release
// pipeline exists, and a build without an endpoint then says that it does not update itself.
#ifndef QR_UPDATE_ENDPOINT
#define QR_UPDATE_ENDPOINT ""
#endif
#ifndef QR_UPDATE_PUBKEY
#define QR_UPDATE_PUBKEY ""
#endif

namespace qr {
namespace {

constexpr std::string_view kVersion = "0.3.0";

}  // namespace

Result<AppConfig> build_app_config() {
  AppConfig c;
  c.product_title = "栖砚文档脱敏专家";
  auto version = parse_semver(kVersion);
  if (!version) return Err(version.error());
  c.version = *version;
  c.identifier = "com.orvane.redaction";
  c.description = "栖砚文档脱敏专家 - 跨平台本地离线文档脱敏与无损还原桌面软件";
  c.short_name = "orvane-redaction";
  c.window = WindowConfig{.label = "main",
                          .page = "index.html",
                          .title = c.product_title,
                          .width = 1320,
                          .height = 840,
                          .min_width = 1060,
                          .min_height = 680};
  c.csp = std::string(kContentSecurityPolicy);
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  std::string_view endpoint = QR_UPDATE_ENDPOINT;
  if (!endpoint.empty()) c.updater.endpoints.emplace_back(endpoint);
  c.updater.pubkey = QR_UPDATE_PUBKEY;
  return c;
}

}  // namespace qr
