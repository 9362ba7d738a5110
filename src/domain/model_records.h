// Records describing local named-entity models: a catalogue row as the page sees it, and the
// content of a model folder's `.installed.json`.
#ifndef QR_DOMAIN_MODEL_RECORDS_H_
#define QR_DOMAIN_MODEL_RECORDS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qr {

enum class InstallOrigin : std::uint8_t { builtin, downloaded, manual_import, local_scan };
enum class VerificationStatus : std::uint8_t { verified, unverified_custom, builtin };

inline constexpr std::array<InstallOrigin, 4> kAllInstallOrigins = {
    InstallOrigin::builtin, InstallOrigin::downloaded, InstallOrigin::manual_import,
    InstallOrigin::local_scan};
inline constexpr std::array<VerificationStatus, 3> kAllVerificationStatuses = {
    VerificationStatus::verified, VerificationStatus::unverified_custom,
    VerificationStatus::builtin};

inline constexpr std::string_view json_name(InstallOrigin o) {
  constexpr std::array<std::string_view, 4> names = {"builtin", "downloaded", "manual_import",
                                                     "local_scan"};
  return names[static_cast<std::size_t>(o)];
}
inline constexpr std::string_view json_name(VerificationStatus v) {
  constexpr std::array<std::string_view, 3> names = {"verified", "unverified_custom", "builtin"};
  return names[static_cast<std::size_t>(v)];
}

// One catalogue row; written compact with all twenty keys (absent optionals as null), never
// read.
struct OfflineModelInfo {
  std::string id;
  std::string name;
  std::string size;
  std::uint32_t ramMb = 0;
  std::string runtime;
  std::string badge;
  bool badgeRec = false;
  std::string desc;
  bool installed = false;
  bool enabled = false;
  std::optional<std::string> localPath;
  std::optional<InstallOrigin> installOrigin;
  std::optional<VerificationStatus> verificationStatus;
  bool downloadAvailable = false;
  std::optional<std::string> artifactFilename;
  std::optional<std::uint64_t> expectedBytes;
  std::optional<std::string> expectedSha256;
  std::optional<std::string> installedAt;
  bool engineReady = false;
  std::optional<std::string> engineNote;

  friend bool operator==(const OfflineModelInfo&, const OfflineModelInfo&) = default;
};

// The content of `.installed.json`. Its exact bytes feed the package fingerprint, so its pretty
// form must never change. `primaryFile` comes from disk: never join it to a path without
// checking that it is relative and has no ".." component.
struct InstalledModelMetadata {
  std::string modelId;
  InstallOrigin installOrigin = InstallOrigin::local_scan;
  VerificationStatus verificationStatus = VerificationStatus::unverified_custom;
  std::optional<std::string> sha256;
  std::string primaryFile;
  std::string installedAt;
  std::optional<std::string> sourceUrl;

  friend bool operator==(const InstalledModelMetadata&, const InstalledModelMetadata&) = default;
};

}  // namespace qr

#endif  // QR_DOMAIN_MODEL_RECORDS_H_
