/*
 * Turns one local file into an installed model folder. An import first checks the id and the file,
 * then joins the path that finished downloads also use: read the leading bytes, pick zip or single
 * weight file, fill a staging folder, settle the hash and verification status, write the metadata,
 * and swap the folder in by rename. The target is untouched until that swap, and a guard removes
 * the staging folder on every earlier exit. A caller that passes a failure slot learns whether the
 * file itself was refused or another step failed.
 */
#include "models/model_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/uuid.h"
#include "models/model_adapter.h"
#include "models/model_sources.h"
#include "models/zip_extract.h"
#include "settings/utc_time.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string os_text(const std::error_code& ec) { return os_error_text(ec.value()); }

struct Header {
  unsigned char bytes[4] = {};
  std::size_t count = 0;
};

// Reads up to four bytes; a shorter file gives a smaller `count`, which callers must test before
// trusting the bytes.
Result<Header> read_header(const fs::path& source) {
  int fd;
  do {
    fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Err(message("打开离线模型文件失败: {}", os_error_text(errno)));
  Header h;
  ssize_t n;
  do {
    n = ::read(fd, h.bytes, sizeof h.bytes);
  } while (n < 0 && errno == EINTR);
  // Saved first, because `close` may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (n < 0) return Err(message("读取离线模型文件头失败: {}", os_error_text(err)));
  h.count = static_cast<std::size_t>(n);
  return h;
}

}  // namespace

DirCleanupGuard::~DirCleanupGuard() {
  if (!armed_) return;
  std::error_code ec;
  // `symlink_status` does not follow links, so a dangling link at the path still counts as present
  // and is removed. Errors are dropped, since a destructor has no way to report them.
  if (fs::exists(fs::symlink_status(path_, ec))) fs::remove_all(path_, ec);
}

std::string file_extension_lower(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // "a.tar.GZ" gives "gz", while ".zip" and "model" give an empty string.
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = file_name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return {};
  return ascii_lower(ext);
}

bool sha256_text_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string relative_unix_path(const fs::path& base, const fs::path& path) {
  auto b = base.begin();
  auto p = path.begin();
  bool prefix = true;
  for (; b != base.end(); ++b, ++p) {
    if (p == path.end() || *b != *p) {
      prefix = false;
      break;
    }
  }
  // Without the prefix the whole path is written out. With base "/m/s", "/m/s/w/a.onnx" becomes
  // "w/a.onnx", but "/x/a.onnx" stays "/x/a.onnx".
  if (!prefix) p = path.begin();
  std::string out;
  for (; p != path.end(); ++p) {
    if (p->empty()) continue;  // a trailing separator
    // The root component is itself "/", so no second separator follows it.
    if (!out.empty() && out != "/") out += '/';
    out += utf8_lossy(p->string());
  }
  return out;
}

Result<fs::path> create_staging_dir(const fs::path& models_dir, std::string_view model_id) {
  // Staging lies below the models folder so that the final step can be a rename, which does not
  // work across file systems. The fresh UUID keeps two installs of one model apart.
  const fs::path staging = models_dir / ".staging" / message("{}-{}", model_id, new_uuid_v4());
  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) return Err(message("创建临时暂存目录失败: {}", os_text(ec)));
  return staging;
}

Status atomic_replace_dir(const fs::path& staged, const fs::path& target,
                          const fs::path& backup_parent, std::string_view model_id,
                          const CancellationToken* cancel) {
  if (cancel != nullptr && cancel->is_cancelled()) return ErrCancelled(kModelDownloadCancelled);
  struct stat st {};
  // `lstat` also sees a dangling link as an existing target, which is then moved aside like a
  // folder. When it fails, there is nothing to back up and a single rename installs the model.
  if (::lstat(target.c_str(), &st) != 0) {
    if (::rename(staged.c_str(), target.c_str()) != 0) {
      return Err(message("写入模型包目录失败: {}", os_error_text(errno)));
    }
    return Ok();
  }
  const fs::path backup = backup_parent / message("{}-backup-{}", model_id, new_uuid_v4());
  if (::rename(target.c_str(), backup.c_str()) != 0) {
    return Err(message("备份旧模型目录失败: {}", os_error_text(errno)));
  }
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    // Kept before the rollback, whose own rename may overwrite errno; the message must tell why
    // the swap failed.
    const int err = errno;
    ::rename(backup.c_str(), target.c_str());
    return Err(message("替换模型包目录失败（已回滚旧模型）: {}", os_error_text(err)));
  }
  std::error_code ec;
  // The new model is already in place, so a backup that cannot be deleted does not fail the
  // install.
  fs::remove_all(backup, ec);
  return Ok();
}

Result<ImportModelOutcome> stage_and_install_artifact(const fs::path& models_dir,
                                                      std::string_view model_id,
                                                      const fs::path& source,
                                                      const ArtifactInstall& how) {
  InstallFailure ignored;
  InstallFailure& failure = how.failure != nullptr ? *how.failure : ignored;
  // The default for every early return; only `refused` and the unpacker, which gets the same
  // variable, can change it.
  failure = InstallFailure::environment;
  const auto refused = [&failure](std::string text) {
    failure = InstallFailure::package_refused;
    return Err(std::move(text));
  };
  const std::string ext = file_extension_lower(how.file_name);
  QR_ASSIGN_OR_RETURN(const Header header, read_header(source));
  static constexpr unsigned char kZipMagic[4] = {'P', 'K', 0x03, 0x04};
  // Either sign is enough: a package renamed to "model.bin" is still unpacked because of its
  // leading bytes, and a ".zip" name is treated as a package whatever it holds, so that the next
  // check can refuse it.
  const bool zip_package =
      (header.count == 4 && std::equal(header.bytes, header.bytes + 4, kZipMagic)) || ext == "zip";
  QR_ASSIGN_OR_RETURN(const fs::path staging, create_staging_dir(models_dir, model_id));
  DirCleanupGuard guard(staging);

  InstalledModelMetadata meta;
  meta.modelId = std::string(model_id);
  meta.installOrigin = how.origin;
  std::string digest;
  std::vector<fs::path> weights;
  if (zip_package) {
    if (ext == "zip" && (header.count < 2 || header.bytes[0] != 'P' || header.bytes[1] != 'K')) {
      return refused("无效的 ZIP 离线包：缺少 PK 文件头魔数");
    }
    QR_TRY(unpack_zip_package(source, staging, {}, &failure));
    // The unpacker may write to this variable, so it is reset for the steps that follow.
    failure = InstallFailure::environment;
    weights = find_valid_weight_files(staging);
    if (weights.empty())
      return refused("离线压缩包中未包含有效的非空模型包文件（.onnx / .gguf / .bin）");
    // The list is sorted, so with several weight files the choice does not depend on directory
    // order: "a/m.gguf" wins over "b/m.gguf".
    meta.primaryFile = relative_unix_path(staging, weights.front());
  } else {
    if (ext != "bin" && ext != "onnx" && ext != "gguf") {
      return refused(message("不支持的模型包文件格式：{}（仅支持 .zip / .onnx / .gguf / .bin）",
                             how.file_name));
    }
    if (ext == "gguf" &&
        !(header.count == 4 && std::equal(header.bytes, header.bytes + 4,
                                          reinterpret_cast<const unsigned char*>("GGUF")))) {
      return refused("无效的 GGUF 模型包文件：缺少 GGUF 文件头魔数");
    }
    // `file_name` must be a single plain component, since it is joined to the staging path
    // unchecked here; the import function below rejects "." and "..".
    const fs::path copy = staging / how.file_name;
    std::error_code ec;
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) return Err(message("复制离线模型包文件失败: {}", os_text(ec)));
    meta.primaryFile = how.file_name;
  }
  // A package is hashed as the archive, a weight file as its copy.
  if (how.known_sha256) {
    digest = *how.known_sha256;
  } else {
    QR_ASSIGN_OR_RETURN(digest,
                        compute_file_sha256(zip_package ? source : staging / how.file_name));
  }
  meta.installedAt = current_utc_iso8601();
  if (how.source_url) meta.sourceUrl = url_without_credentials(*how.source_url);
  // Stays so when no hash is expected or none matches: a mismatch does not stop the install, it
  // only leaves the model unverified.
  meta.verificationStatus = VerificationStatus::unverified_custom;
  meta.sha256 = digest;
  if (how.expected_sha256) {
    if (sha256_text_equal(*how.expected_sha256, digest)) {
      meta.verificationStatus = VerificationStatus::verified;
    } else if (zip_package) {
      // A package published with the hash of its weight file rather than of the archive.
      for (const fs::path& w : weights) {
        auto sha = compute_file_sha256(w);
        if (sha && sha256_text_equal(*how.expected_sha256, *sha)) {
          meta.verificationStatus = VerificationStatus::verified;
          // The recorded hash becomes that of the matching weight file, replacing the archive's.
          meta.sha256 = *sha;
          break;
        }
      }
    }
  }
  // Written before the swap, so the model folder never appears under its final name without its
  // metadata.
  QR_TRY(write_installed_metadata(staging, meta));
  const fs::path model_dir = models_dir / std::string(model_id);
  QR_TRY(atomic_replace_dir(staging, model_dir, models_dir / ".staging", model_id, how.cancel));
  // The rename moved the staging folder away, so nothing is left at its path to clean up.
  guard.disarm();
  ImportModelOutcome out;
  out.model_dir = model_dir;
  out.primary_path = model_dir / meta.primaryFile;
  out.metadata = std::move(meta);
  return out;
}

Result<ImportModelOutcome> import_model_package_in_dir(
    const fs::path& models_dir, std::string_view model_id, const fs::path& source,
    const std::optional<std::string>& expected_sha256) {
  // Must precede any path building, because the id becomes a folder name below the models folder.
  QR_TRY(validate_model_id(model_id));
  if (model_id == kBaselineModelId) return Err("内置基线模型不可覆盖导入");
  struct stat st {};
  // `stat` follows links, so a link to a regular file is accepted.
  if (::stat(source.c_str(), &st) != 0) return Err("所选离线模型文件不存在");
  if (!S_ISREG(st.st_mode)) return Err("所选路径不是有效文件");
  if (st.st_size <= 0) return Err("所选离线模型文件为空");
  const std::string name = source.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) {
    return Err("无法识别导入文件名");
  }
  ArtifactInstall how;
  how.file_name = name;
  how.origin = InstallOrigin::manual_import;
  how.expected_sha256 = expected_sha256;
  return stage_and_install_artifact(models_dir, model_id, source, how);
}

}  // namespace qr
