// The updater component: asks the release endpoint whether a newer version exists, downloads
// its package and verifies the package's signature against the release key, and installs it.
// Only https is ever spoken (redirects included), the package is held with a size cap, and no
// byte of it is run or opened before its signature holds.
#ifndef QR_UPDATER_UPDATER_H_
#define QR_UPDATER_UPDATER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/semver.h"
#include "updater/release_manifest.h"

namespace qr {

// The largest package accepted; anything larger fails the download.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = 512ull << 20;

// A piece of the package arrived: its length and the total the response announced, if any.
using UpdatePieceFn = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

// Replaces the installed application with a verified package. Fails with a description.
class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  virtual Status install(std::span<const std::uint8_t> package, const ReleaseInfo& release) = 0;
};

class Updater {
 public:
  virtual ~Updater() = default;
  // The release endpoint's address, as the security status lists it.
  virtual const std::string& endpoint() const = 0;
  // A newer release than the running one, nothing, or a failure description.
  virtual Result<std::optional<ReleaseInfo>> check() = 0;
  // The package's bytes once their signature holds.
  virtual Result<std::vector<std::uint8_t>> download(const ReleaseInfo& release,
                                                     const UpdatePieceFn& on_piece,
                                                     const std::function<void()>& after_last) = 0;
  // Verifies the bytes again, then hands them to the installer.
  virtual Status install(const ReleaseInfo& release, std::span<const std::uint8_t> package) = 0;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // the first is asked
  std::string pubkey;                  // base64 of a minisign public-key file
  SemVer current;
  std::shared_ptr<PackageInstaller> installer;
  std::uint64_t max_package_bytes = kMaxUpdatePackageBytes;
  std::string test_ca_pem;  // tests only: trusted in place of the system store
  // Told each redirect the release server or the package host sends a request on to, with the
  // request's purpose, before it is followed: the security status lists every host reached.
  std::function<void(const std::string& purpose, const std::string& url)> record_redirect;
};

// The text a build without an update endpoint gives for a check or an installation: such a
// build does not update itself, which is no failure of the updater.
inline constexpr char kNoSelfUpdate[] = "此版本未配置更新地址，不会自行检查或安装更新。";

// No updater (a null one) when the configuration names no endpoint; fails with a Chinese
// description when it cannot make one (an endpoint that is not https, a malformed key, no HTTP
// client).
Result<std::unique_ptr<Updater>> build_updater(UpdaterSettings settings);

}  // namespace qr

#endif  // QR_UPDATER_UPDATER_H_
