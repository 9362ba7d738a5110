/*
 * Decides whether a loaded classifier can be reused by hashing the package on disk and comparing
 * the result with the cached keys. get_or_load_with_config computes the fingerprint on every call,
 * hit or miss, so a changed package gives a new key and leads to a load. compute_model_fingerprint
 * feeds one SHA-256 digest through hash_file_signature for the three package files and then adds
 * the installation record. The session list is shared by all callers and touched only under the
 * mutex, while hashing and loading run outside it.
 */
#include "models/session_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "redactor/onnx_engine/package_files.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

// A file of exactly 65536 bytes is still hashed whole; from 65537 on only two samples of kSample
// bytes are read.
constexpr std::size_t kWholeFileLimit = 65536;
constexpr std::size_t kSample = 4096;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

void add(EVP_MD_CTX* d, const void* data, std::size_t n) { EVP_DigestUpdate(d, data, n); }

// Shifting fixes the byte order whatever the machine's own is. For N = 8 the value 0x0102 becomes
// 02 01 and six zero bytes.
template <std::size_t N>
void add_le(EVP_MD_CTX* d, unsigned __int128 v) {
  std::array<unsigned char, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  add(d, bytes.data(), N);
}

// One read() call of up to `n` bytes, retried only when interrupted.
ssize_t read_once(int fd, char* buf, std::size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, buf, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

// Once the stat succeeds, data goes into the digest before the file is opened, so after an error
// the digest may be half fed and must be dropped, as compute_model_fingerprint does.
std::optional<OnnxEngineError> hash_file_signature(EVP_MD_CTX* digest, const fs::path& path) {
  const std::string shown = utf8_lossy(path.native());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return session_init(message("读取模型包文件元信息失败（{}）：{}", shown, os_error_text(errno)));
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // A time before 1970 counts as 0, which avoids converting a negative number to unsigned. 2 s and
  // 5 ns give 2000000005.
  unsigned __int128 mtime = 0;
  if (st.st_mtim.tv_sec >= 0) {
    mtime = static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u +
            static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
  }
  add(digest, shown.data(), shown.size());
  add(digest, "|", 1);
  add_le<8>(digest, size);
  add_le<16>(digest, mtime);

  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    return session_init(message("打开模型包文件失败（{}）：{}", shown, os_error_text(errno)));
  }
  auto read_error = [&] {
    return session_init(message("读取模型包文件失败（{}）：{}", shown, os_error_text(errno)));
  };
  std::array<char, kSample> buf;
  if (size > kWholeFileLimit) {
    ssize_t got = read_once(file.fd, buf.data(), buf.size());
    if (got < 0) return read_error();
    add(digest, buf.data(), static_cast<std::size_t>(got));
    // The file was larger than 65536 bytes at the stat, so the two samples do not overlap. A
    // change between them shows only through the size or the modification time.
    if (::lseek(file.fd, -static_cast<off_t>(kSample), SEEK_END) < 0) {
      return session_init(message("定位模型包文件失败（{}）：{}", shown, os_error_text(errno)));
    }
    got = read_once(file.fd, buf.data(), buf.size());
    if (got < 0) return read_error();
    add(digest, buf.data(), static_cast<std::size_t>(got));
  } else {
    for (;;) {
      const ssize_t got = read_once(file.fd, buf.data(), buf.size());
      if (got < 0) return read_error();
      if (got == 0) break;
      add(digest, buf.data(), static_cast<std::size_t>(got));
    }
  }
  add(digest, ";", 1);
  return std::nullopt;
}

OnnxResult<std::string> compute_model_fingerprint(const fs::path& folder) {
  auto files = resolve_model_package_files(folder);
  if (!files) return files.error();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    return session_init("无法计算模型包指纹");
  }
  // The order is part of the fingerprint: hashing the same files in another order gives a
  // different value.
  for (const fs::path* p : {&files->model, &files->tokenizer, &files->config}) {
    if (auto err = hash_file_signature(digest.get(), *p)) return *err;
  }
  // The installation record changes on every (re)install, even when the model files do not.
  const fs::path meta = folder / ".installed.json";
  std::error_code ec;
  if (fs::is_regular_file(meta, ec)) {
    Fd file{::open(meta.c_str(), O_RDONLY | O_CLOEXEC)};
    // Collected first and hashed only after a complete read, so a read error leaves no partial
    // record in the digest. A missing or unreadable record is not an error.
    std::string content;
    bool ok = file.fd >= 0;
    std::array<char, kSample> buf;
    while (ok) {
      const ssize_t got = read_once(file.fd, buf.data(), buf.size());
      if (got < 0) ok = false;
      if (got <= 0) break;
      content.append(buf.data(), static_cast<std::size_t>(got));
    }
    if (ok) {
      add(digest.get(), "meta:", 5);
      add(digest.get(), content.data(), content.size());
    }
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(digest.get(), md.data(), &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: the byte 0xAF becomes "af", and the 32 bytes of SHA-256 become 64
    // characters.
    hex.push_back(kHex[md[i] >> 4]);
    hex.push_back(kHex[md[i] & 15]);
  }
  return hex;
}

ModelSessionRegistry::ModelSessionRegistry(Loader loader) : loader_(std::move(loader)) {
  if (!loader_) loader_ = &OnnxTokenClassifier::load_with_config;
}

ModelSessionRegistry& ModelSessionRegistry::global() {
  // Leaked on purpose: no classifier is released during static destruction at exit.
  static auto* registry = new ModelSessionRegistry();
  return *registry;
}

OnnxResult<std::shared_ptr<OnnxTokenClassifier>> ModelSessionRegistry::get_or_load_with_config(
    std::string_view model_id, const fs::path& folder, const ProviderPlan& plan,
    InferenceSettings settings) {
  auto fingerprint = compute_model_fingerprint(folder);
  if (!fingerprint) return fingerprint.error();
  SessionCacheKey key{std::string(model_id), std::move(*fingerprint), plan.compute_preference};
  {
    std::lock_guard lock(mu_);
    for (const auto& [k, c] : sessions_) {
      if (k == key) return c;
    }
  }
  // Loading is slow: never under the registry lock.
  auto loaded = loader_(folder, plan, settings);
  if (!loaded) return loaded.error();
  std::lock_guard lock(mu_);
  // The lock was released during the load, so the key may have been added meanwhile. The earlier
  // entry is returned and the classifier just loaded is let go.
  for (const auto& [k, c] : sessions_) {
    if (k == key) return c;  // another caller was first
  }
  // Drops this model's entries for older package contents. Entries with another compute preference
  // stay, even if their fingerprint is old, until a load with that preference replaces them.
  std::erase_if(sessions_, [&](const auto& entry) {
    const SessionCacheKey& k = entry.first;
    return k.model_id == key.model_id && k.compute_preference == key.compute_preference &&
           k.fingerprint != key.fingerprint;
  });
  // The list takes a copy of the shared pointer before the caller gets the original, so both refer
  // to one classifier.
  sessions_.emplace_back(std::move(key), *loaded);
  return std::move(*loaded);
}

void ModelSessionRegistry::invalidate_all() {
  std::lock_guard lock(mu_);
  sessions_.clear();
}

std::size_t ModelSessionRegistry::invalidate_model(std::string_view model_id) {
  std::lock_guard lock(mu_);
  return std::erase_if(sessions_, [&](const auto& e) { return e.first.model_id == model_id; });
}

std::size_t ModelSessionRegistry::size() const {
  std::lock_guard lock(mu_);
  return sessions_.size();
}

}  // namespace qr
