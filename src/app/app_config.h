// The application's configuration, fixed when the program is built and never read from disk.
#ifndef QR_APP_APP_CONFIG_H_
#define QR_APP_APP_CONFIG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/semver.h"

namespace qr {

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // empty until a release server is configured
  std::string pubkey;                  // base64 of a minisign public key file
};

struct AppConfig {
  std::string product_title;
  SemVer version;
  std::string identifier;
  std::string description;
  std::string short_name;
  WindowConfig window;
  std::string csp;  // the base policy; the served page adds its inline-script hashes
  std::vector<std::string> icons;
  UpdaterConfig updater;
};

// Builds the record from the values compiled into this program. Fails when a value that must
// parse (the version) does not.
Result<AppConfig> build_app_config();

// The base content-security policy of the embedded page.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";

}  // namespace qr

#endif  // QR_APP_APP_CONFIG_H_
