/*
 * Holds the built-in model catalogue and keeps it in step with the models folder, where each model
 * has a subfolder named by its id. scan_catalog_in_dir takes catalogue rows, looks for weight
 * files in each folder and fills in the install state, from .installed.json if it can be read and
 * otherwise by hashing the weights. The disk is the only state: write_installed_metadata leaves
 * the record that a later scan reads, and uninstall_model_in_dir removes the folder along with the
 * download leftovers.
 */
#include "models/model_adapter.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "domain/records_json.h"
#include "settings/atomic_write.h"

// Release builds set these (CMake cache variables); an empty value means "no expected hash".
#ifndef QR_MODEL_SHA256_UIE
#define QR_MODEL_SHA256_UIE ""
#endif
#ifndef QR_MODEL_SHA256_LFM25
#define QR_MODEL_SHA256_LFM25 ""
#endif

namespace qr {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> optional_hash(std::string_view h) {
  if (h.empty()) return std::nullopt;
  return std::string(h);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Hashes are compared this way because compute_file_sha256 writes lower-case hex, while an
// expected hash may be given in upper case.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Follows links, and a failed stat of whatever kind counts as absent.
bool path_exists(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

std::string_view builtin_expected_sha256_uie() { return QR_MODEL_SHA256_UIE; }
std::string_view builtin_expected_sha256_lfm25() { return QR_MODEL_SHA256_LFM25; }

std::vector<OfflineModelInfo> default_model_definitions() {
  // Sized up front, so the references to single rows below stay valid. Each id is also a folder
  // name under the models folder: after a change, installed files would no longer be found.
  std::vector<OfflineModelInfo> rows(4);
  OfflineModelInfo& t = rows[0];
  t.id = "tessfold";
  t.name = "内置启发式基线";
  t.size = "0 MB";
  t.ramMb = 0;
  t.runtime = "本地启发式规则 · 即开即用";
  t.badge = "默认内置";
  t.desc = "随软件内置的零体积上下文规则补漏器，无需下载即可提供基础中文人名与称谓识别。";
  t.installed = true;
  t.enabled = true;
  t.installOrigin = InstallOrigin::builtin;
  t.verificationStatus = VerificationStatus::builtin;
  t.artifactFilename = "builtin-heuristic-baseline";
  t.engineReady = true;

  OfflineModelInfo& u = rows[1];
  u.id = "uie";
  u.name = "中文 RoBERTa-CLUENER NER (INT8)";
  u.size = "98 MB";
  u.ramMb = 260;
  u.runtime = "ONNX INT8 · GPU/CPU";
  u.badge = "中文机构推荐";
  u.badgeRec = true;
  u.desc =
      "标准中文命名实体识别模型包（CLUENER2020 "
      "INT8），擅长识别人名、公司、组织机构、政府部门与地址。";
  u.downloadAvailable = true;
  u.artifactFilename = "model.int8.onnx";
  // The sum is 102899812 bytes, about 98.1 MiB, in line with the "98 MB" shown in size; change the
  // two together.
  u.expectedBytes = 102458627ULL + 439118ULL + 2067ULL;
  u.expectedSha256 = optional_hash(builtin_expected_sha256_uie());
  u.engineReady = true;

  OfflineModelInfo& a = rows[2];
  a.id = "aiguard";
  a.name = "浙大 AIguard-0.6B-PII-Chinese";
  a.size = "420 MB";
  a.ramMb = 680;
  a.runtime = "GGUF Q4 · GPU/CPU";
  a.badge = "中文证件/地址";
  a.desc = "专为中文隐私保护微调，覆盖 21 类国内证件号与详细地址。";
  a.artifactFilename = "aiguard-0.6b-pii-q4.gguf";
  a.engineReady = false;
  a.engineNote = "GGUF 引擎即将支持，当前可预先导入管理";

  OfflineModelInfo& l = rows[3];
  l.id = "lfm25";
  l.name = "多语言 BERT-NER (INT8)";
  l.size = "173 MB";
  l.ramMb = 420;
  l.runtime = "ONNX INT8 · GPU/CPU";
  l.badge = "中英多语言";
  l.desc = "多语言命名实体识别模型包（mBERT-NER INT8），支持中英混排文档中的人名、机构与地点识别。";
  l.downloadAvailable = true;
  l.artifactFilename = "model_quantized.onnx";
  // 181371912 bytes in all, about 173 MiB, as the size text says.
  l.expectedBytes = 178451275ULL + 2919362ULL + 1275ULL;
  l.expectedSha256 = optional_hash(builtin_expected_sha256_lfm25());
  l.engineReady = true;
  return rows;
}

bool is_valid_weight_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // The last dot counts, so "a.tar.ONNX" passes, while ".onnx" is a hidden name without an
  // extension and fails.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(ext)) return false;
  std::string lower;
  for (char c : ext) lower.push_back(ascii_lower(c));
  return lower == "onnx" || lower == "gguf" || lower == "bin";
}

// Walks the folder tree and adds to out. Names starting with a dot are skipped, which leaves out
// .installed.json. lstat doesn't follow links, so linked files are not collected and a linked
// directory can't lead into a loop. A missing or unreadable folder adds nothing and raises no
// error, so callers see it as having no weights.
void collect_weight_files(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path& p = it->path();
    const std::string name = utf8_lossy(p.filename().string());
    if (!name.empty() && name.front() == '.') continue;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (st.st_size > 0 && is_valid_weight_extension(p)) out.push_back(p);
    } else if (S_ISDIR(st.st_mode)) {
      collect_weight_files(p, out);
    }
  }
}

std::vector<fs::path> find_valid_weight_files(const fs::path& folder) {
  std::vector<fs::path> files;
  collect_weight_files(folder, files);
  // path's operator< compares element by element, so "a/b" sorts before "a.onnx".
  std::sort(files.begin(), files.end());
  return files;
}

Result<std::string> compute_file_sha256(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err(message("打开模型文件失败: {}", os_error_text(errno)));
  FdCloser closer{fd};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Err(message("读取模型文件失败: {}", "SHA-256 unavailable"));
  }
  // Read in pieces of 64 KiB, so memory use doesn't grow with the size of the model.
  std::vector<unsigned char> buf(65536);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      // A signal landing mid-read is not a broken file: read again.
      if (errno == EINTR) continue;
      return Err(message("读取模型文件失败: {}", os_error_text(errno)));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md.data(), &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: byte 0xA7 becomes "a7". The 32 bytes of a SHA-256 give 64 characters.
    hex.push_back(kHex[md[i] >> 4]);
    hex.push_back(kHex[md[i] & 0xF]);
  }
  return hex;
}

// A missing record and one that can't be parsed look the same to the caller, and
// scan_catalog_in_dir then falls back to the hash check.
std::optional<InstalledModelMetadata> read_installed_metadata(const fs::path& model_dir) {
  auto text = read_file_text((model_dir / ".installed.json").string());
  if (!text) return std::nullopt;
  auto meta = parse_installed_metadata(*text);
  if (!meta) return std::nullopt;
  return std::move(*meta);
}

Status write_installed_metadata(const fs::path& model_dir, const InstalledModelMetadata& meta) {
  if (int err = create_private_dirs(model_dir); err != 0) {
    return Err(message("创建模型目录失败: {}", os_error_text(err)));
  }
  const std::string text = installed_metadata_text(meta);
  const fs::path target = model_dir / ".installed.json";
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Err(message("写入模型元数据失败: {}", os_error_text(errno)));
  FdCloser closer{fd};
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than offered: if 300 of 500 are accepted, the next round offers
    // the last 200.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(message("写入模型元数据失败: {}", os_error_text(errno)));
    }
    done += static_cast<std::size_t>(n);
  }
  return Ok();
}

std::vector<OfflineModelInfo> scan_catalog_in_dir(const fs::path& models_dir,
                                                  std::vector<OfflineModelInfo> rows) {
  for (OfflineModelInfo& row : rows) {
    const fs::path folder = models_dir / row.id;
    const std::vector<fs::path> weights = find_valid_weight_files(folder);
    // The baseline needs no files, so it is installed whatever the folder holds; weights found
    // there merely set localPath.
    if (row.id == kBaselineModelId) {
      row.installed = true;
      row.verificationStatus = VerificationStatus::builtin;
      row.installOrigin = InstallOrigin::builtin;
      row.installedAt.reset();
      if (weights.empty()) {
        row.localPath.reset();
      } else {
        row.localPath = utf8_lossy(folder.string());
      }
      continue;
    }
    // Weight files decide whether a model is installed, so a metadata record left alone in the
    // folder doesn't count. The resets clear whatever state the incoming row carried.
    if (weights.empty()) {
      row.installed = false;
      row.localPath.reset();
      row.installOrigin.reset();
      row.verificationStatus.reset();
      row.installedAt.reset();
      continue;
    }
    row.installed = true;
    row.localPath = utf8_lossy(folder.string());
    // A readable record settles the state without hashing, which spares reading large files on
    // each scan.
    if (auto meta = read_installed_metadata(folder)) {
      row.installOrigin = meta->installOrigin;
      row.verificationStatus = meta->verificationStatus;
      row.installedAt = meta->installedAt;
      continue;
    }
    row.installOrigin = InstallOrigin::local_scan;
    row.installedAt.reset();
    bool verified = false;
    // One matching weight file is enough for verified. A file that can't be read counts as no
    // match, and without an expected hash nothing is read at all.
    if (row.expectedSha256) {
      for (const fs::path& w : weights) {
        auto sha = compute_file_sha256(w);
        if (sha && equals_ignore_ascii_case(*sha, *row.expectedSha256)) {
          verified = true;
          break;
        }
      }
    }
    row.verificationStatus =
        verified ? VerificationStatus::verified : VerificationStatus::unverified_custom;
  }
  return rows;
}

// Allows ASCII letters, digits, "_" and "-". With no dot or slash, "..", "a/b" and ".downloads"
// are refused, so the id can be joined to the models folder as a single name.
Status validate_model_id(std::string_view model_id) {
  const bool ok = !model_id.empty() && std::all_of(model_id.begin(), model_id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  if (!ok) return Err(message("无效的模型 ID: {}", model_id));
  return Ok();
}

// Removes the model's folder, its partial file and its download cache, in that order. Whatever is
// absent is skipped, so a second call also succeeds. The first failure returns at once and leaves
// the later items in place; calling again picks them up.
Status uninstall_model_in_dir(const fs::path& models_dir, std::string_view model_id) {
  // The id is checked before it is ever joined to a path: only a single safe component passes.
  QR_TRY(validate_model_id(model_id));
  // The baseline's id would name a folder like any other, so it needs a test of its own.
  if (model_id == kBaselineModelId) return Err("内置基线模型不可卸载");
  const std::string id(model_id);
  std::error_code ec;
  const fs::path folder = models_dir / id;
  if (path_exists(folder)) {
    fs::remove_all(folder, ec);
    if (ec) return Err(message("删除模型目录失败: {}", os_error_text(ec.value())));
  }
  // Must match the path that execute_download_plan builds, or a later download would resume from
  // the leftover bytes.
  const fs::path part = models_dir / ".downloads" / (id + ".part");
  if (path_exists(part)) {
    fs::remove(part, ec);
    if (ec) return Err(message("删除模型下载残留文件失败: {}", os_error_text(ec.value())));
  }
  const fs::path cache = models_dir / ".downloads" / id;
  if (path_exists(cache)) {
    fs::remove_all(cache, ec);
    if (ec) return Err(message("删除模型包下载缓存目录失败: {}", os_error_text(ec.value())));
  }
  return Ok();
}

}  // namespace qr
