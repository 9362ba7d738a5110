// The release manifest the update endpoint serves: the newest version, its notes, and the
// package address and signature for this platform, either at the top level or under
// "platforms" by platform key.
#ifndef QR_UPDATER_RELEASE_MANIFEST_H_
#define QR_UPDATER_RELEASE_MANIFEST_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/semver.h"

namespace qr {

// The key under "platforms" that names this build's package.
inline constexpr std::string_view kUpdatePlatformKey = "linux-x86_64";

struct ReleaseInfo {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// Fails with a description (English, without prefix) for anything but a well-formed manifest.
Result<ReleaseInfo> parse_release_manifest(std::string_view json_text);

}  // namespace qr

#endif  // QR_UPDATER_RELEASE_MANIFEST_H_
