// Installing one model from a single local file: a zip package, unpacked with path checks, or a
// single weight file, copied. Everything is assembled in a fresh staging folder with its
// `.installed.json`, then swapped into place; the previous installation is restored if the swap
// fails. Used for offline imports and, with the SHA-256 already known, for finished downloads.
#ifndef QR_MODELS_MODEL_IMPORT_H_
#define QR_MODELS_MODEL_IMPORT_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.h"
#include "base/result.h"
#include "domain/model_records.h"
#include "models/zip_extract.h"

namespace qr {

struct ImportModelOutcome {
  std::filesystem::path model_dir;
  std::filesystem::path primary_path;
  InstalledModelMetadata metadata;
};

// Removes a staging folder when it goes out of scope, unless disarmed.
class DirCleanupGuard {
 public:
  explicit DirCleanupGuard(std::filesystem::path path) : path_(std::move(path)) {}
  DirCleanupGuard(const DirCleanupGuard&) = delete;
  DirCleanupGuard& operator=(const DirCleanupGuard&) = delete;
  ~DirCleanupGuard();
  void disarm() { armed_ = false; }

 private:
  std::filesystem::path path_;
  bool armed_ = true;
};

// `{models}/.staging/{id}-{uuid}`, created with its parents ("创建临时暂存目录失败: …").
Result<std::filesystem::path> create_staging_dir(const std::filesystem::path& models_dir,
                                                 std::string_view model_id);

Result<ImportModelOutcome> import_model_package_in_dir(
    const std::filesystem::path& models_dir, std::string_view model_id,
    const std::filesystem::path& source, const std::optional<std::string>& expected_sha256);

struct ArtifactInstall {
  std::string file_name;  // decides the format and names a copied weight file
  InstallOrigin origin = InstallOrigin::manual_import;
  std::optional<std::string> expected_sha256;
  std::optional<std::string> known_sha256;  // used instead of hashing the source
  std::optional<std::string> source_url;    // stored without user name or password
  // A download's token: checked right before the swap, so a download cancelled by an
  // uninstall never installs afterwards.
  const CancellationToken* cancel = nullptr;
  // Set on failure: whether the file was refused for what it holds (a package with an entry
  // that leads outside, not a zip, no weight file, an unsupported format), which retrying the
  // same file cannot mend, or another step failed.
  InstallFailure* failure = nullptr;
};

Result<ImportModelOutcome> stage_and_install_artifact(const std::filesystem::path& models_dir,
                                                      std::string_view model_id,
                                                      const std::filesystem::path& source,
                                                      const ArtifactInstall& how);

// The text of a download the user cancelled; the failure carries `ErrorKind::cancelled`, which is
// what callers test.
inline constexpr char kModelDownloadCancelled[] = "模型下载已取消";

// Swaps `staged` in as `target`, keeping the old target under `backup_parent` until it worked.
// When `cancel` is given and cancelled, nothing is swapped (kModelDownloadCancelled, cancelled).
Status atomic_replace_dir(const std::filesystem::path& staged, const std::filesystem::path& target,
                          const std::filesystem::path& backup_parent, std::string_view model_id,
                          const CancellationToken* cancel = nullptr);

// `path` relative to `base` when `base` is its prefix, "/"-separated, lossy UTF-8.
std::string relative_unix_path(const std::filesystem::path& base,
                               const std::filesystem::path& path);

// The text after a name's last "." (none when the only "." is the first character), lowered in
// ASCII; empty when there is none or it is not UTF-8.
std::string file_extension_lower(std::string_view file_name);

// Same length, ASCII letters compared without case.
bool sha256_text_equal(std::string_view a, std::string_view b);

}  // namespace qr

#endif  // QR_MODELS_MODEL_IMPORT_H_
