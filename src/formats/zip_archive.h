// Reading zip archives (DOCX, XLSX, model packages) through libzip, safe against hostile files.
//
// Entries are addressed by index in central-directory order and named by their raw bytes, so
// names compare exactly. Everything read is capped by the bytes actually inflated, not by the
// sizes an archive claims: one entry read as text at most 256 MiB, everything read through one
// archive together at most 1 GiB. A zip bomb therefore fails with a
// clear cause instead of exhausting memory.
//
// A ZipArchive is used by one thread at a time.
#ifndef QR_FORMATS_ZIP_ARCHIVE_H_
#define QR_FORMATS_ZIP_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/file_io.h"

struct zip;

namespace qr {

// An XML part (or any entry read whole as text) may inflate to at most this many bytes.
inline constexpr std::uint64_t kMaxZipPartBytes = 256ull << 20;
// All entries read through one open archive may inflate to at most this many bytes together.
inline constexpr std::uint64_t kMaxZipArchiveBytes = 1ull << 30;

struct ZipLimits {
  std::uint64_t part_bytes = kMaxZipPartBytes;
  std::uint64_t archive_bytes = kMaxZipArchiveBytes;
};

class ZipArchive {
 public:
  // Takes ownership of `fd` (from open_regular_file). The error is libzip's cause in Chinese
  // (zip_errors.h), such as "不是有效的 ZIP 压缩包".
  static Result<ZipArchive> open(UniqueFd fd, ZipLimits limits = {});
  // Opens an archive held in memory (copied).
  static Result<ZipArchive> open_memory(std::string_view bytes, ZipLimits limits = {});

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::size_t entry_count() const { return names_.size(); }
  // The entry's name exactly as stored (raw bytes, no code-page conversion).
  const std::string& name(std::size_t index) const { return names_[index]; }
  // A name ending in "/" or "\" is a directory entry.
  bool is_directory(std::size_t index) const;
  // The first entry with exactly this name.
  std::optional<std::size_t> find(std::string_view name) const;

  // Whether the entry can be opened for reading: fails for an encrypted entry or an unsupported
  // compression method with libzip's cause ("条目已加密，需要密码", "条目使用了不支持的压缩方式").
  Status check_openable(std::size_t index);

  // Reads the whole entry. Fails with libzip's cause when it cannot be opened or read (CRC errors
  // included), or with a Chinese cause when it inflates beyond `max_bytes` or beyond what is left
  // of the archive's total allowance.
  Result<std::string> read(std::size_t index);
  Result<std::string> read(std::size_t index, std::uint64_t max_bytes);
  // The entry's first bytes, at most `max_bytes` (all of them when it is shorter): only those are
  // inflated, and counted against the allowance. Fails with libzip's cause.
  Result<std::string> read_head(std::size_t index, std::size_t max_bytes);
  // As read(), capped at the part limit, and the bytes must be valid UTF-8 (else kNotUtf8Cause).
  Result<std::string> read_text(std::size_t index);

  // How many inflated bytes this archive has handed out so far.
  std::uint64_t bytes_read() const { return bytes_read_; }

  // The limits for an archive held inside one of this archive's entries (an embedded document):
  // the same part cap, and what is left of this archive's total allowance, so a nest of packages
  // together never inflates more than the outermost one may.
  ZipLimits nested_limits() const;
  // Counts the bytes a nested archive opened with nested_limits() inflated against this one.
  void charge_nested(std::uint64_t bytes);

 private:
  ZipArchive() = default;
  static Result<ZipArchive> adopt(zip* za, std::unique_ptr<std::string> buffer, ZipLimits limits);

  zip* za_ = nullptr;
  std::unique_ptr<std::string> buffer_;  // backing bytes of an in-memory archive
  std::vector<std::string> names_;
  ZipLimits limits_;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace qr

#endif  // QR_FORMATS_ZIP_ARCHIVE_H_
