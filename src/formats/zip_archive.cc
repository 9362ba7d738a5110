/*
 * Reads entries of a ZIP archive through libzip, from a file descriptor or a copy of bytes in
 * memory, and holds decompression to a byte budget. Both ways of opening end in `adopt`, which
 * lists the entry names once; the index into that list is also libzip's entry index. `bytes_read_`
 * is the state the reading methods share: `read` and `read_head` add what they produced,
 * `charge_nested` adds what an inner archive used, and each later read gets only what is left of
 * `limits_.archive_bytes`.
 */
#include "formats/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cassert>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/zip_errors.h"

namespace qr {
namespace {

std::string error_text(zip_error_t* error) { return zip_error_cause(error); }

// Closes a zip_file_t on scope exit.
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

}  // namespace

// Taking the handle and leaving null behind keeps the two destructors from discarding it twice.
// The buffer moves as a pointer, so the bytes libzip reads from stay at the same address.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : za_(std::exchange(other.za_, nullptr)),
      buffer_(std::move(other.buffer_)),
      names_(std::move(other.names_)),
      limits_(other.limits_),
      bytes_read_(other.bytes_read_) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    // The old archive goes before its buffer is replaced, since its libzip source may still point
    // into that buffer.
    if (za_) zip_discard(za_);
    za_ = std::exchange(other.za_, nullptr);
    buffer_ = std::move(other.buffer_);
    names_ = std::move(other.names_);
    limits_ = other.limits_;
    bytes_read_ = other.bytes_read_;
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  // Read-only: discarding never writes anything back.
  if (za_) zip_discard(za_);
}

Result<ZipArchive> ZipArchive::adopt(zip* za, std::unique_ptr<std::string> buffer,
                                     ZipLimits limits) {
  ZipArchive archive;
  // Set before anything can fail, so that on an early return the destructor of `archive` discards
  // the handle.
  archive.za_ = za;
  archive.limits_ = limits;
  archive.buffer_ = std::move(buffer);
  const zip_int64_t count = zip_get_num_entries(za, 0);
  archive.names_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    // Asks for the name's bytes as stored, without libzip converting them to UTF-8.
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) return Err(zip_error_cause(zip_get_error(za)));
    archive.names_.emplace_back(name);
  }
  return archive;
}

Result<ZipArchive> ZipArchive::open(UniqueFd fd, ZipLimits limits) {
  // libzip takes an empty file for an empty archive; a document never is one.
  struct stat st;
  // If `fstat` itself fails, the descriptor goes on to libzip, which reports its own error.
  if (::fstat(fd.get(), &st) == 0 && st.st_size == 0) return Err(zip_error_cause(ZIP_ER_NOZIP));
  int code = 0;
  zip* za = zip_fdopen(fd.get(), ZIP_RDONLY, &code);
  if (!za) return Err(zip_error_cause(code));
  fd.release();  // owned by libzip from here on
  return adopt(za, nullptr, limits);
}

Result<ZipArchive> ZipArchive::open_memory(std::string_view bytes, ZipLimits limits) {
  if (bytes.empty()) return Err(zip_error_cause(ZIP_ER_NOZIP));
  // libzip does not copy the bytes, and the 0 passed below tells it not to free them, so this copy
  // has to live as long as the archive does.
  auto buffer = std::make_unique<std::string>(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(buffer->data(), buffer->size(), 0, &error);
  if (!src) {
    std::string text = error_text(&error);
    zip_error_fini(&error);
    return Err(std::move(text));
  }
  zip* za = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!za) {
    // A failed open does not take over the source, so it is freed here; after a successful one it
    // belongs to the archive. The error text is taken before `zip_error_fini` clears the error.
    zip_source_free(src);
    std::string text = error_text(&error);
    zip_error_fini(&error);
    return Err(std::move(text));
  }
  zip_error_fini(&error);
  return adopt(za, std::move(buffer), limits);
}

bool ZipArchive::is_directory(std::size_t index) const {
  const std::string& n = names_[index];
  return !n.empty() && (n.back() == '/' || n.back() == '\\');
}

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
  // With duplicate names the first entry wins. The match is exact, so case and the kind of slash
  // count.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return i;
  }
  return std::nullopt;
}

// Opening an entry already shows whether libzip can handle it, for instance its compression
// method, without spending any of the byte budget.
Status ZipArchive::check_openable(std::size_t index) {
  ZipFilePtr file(zip_fopen_index(za_, index, 0));
  if (!file) return Err(zip_error_cause(zip_get_error(za_)));
  return Ok();
}

Result<std::string> ZipArchive::read(std::size_t index) {
  return read(index, limits_.archive_bytes);
}

Result<std::string> ZipArchive::read(std::size_t index, std::uint64_t max_bytes) {
  ZipFilePtr file(zip_fopen_index(za_, index, 0));
  if (!file) return Err(zip_error_cause(zip_get_error(za_)));
  // The subtraction is unsigned, so a spent budget has to give 0 here and not wrap around to a
  // huge allowance.
  const std::uint64_t allowance =
      limits_.archive_bytes > bytes_read_ ? limits_.archive_bytes - bytes_read_ : 0;
  const std::uint64_t cap = std::min(max_bytes, allowance);
  const auto over_cap = [&]() -> Result<std::string> {
    // Tells which limit was hit. With `max_bytes` 10 and 4 bytes left, `cap` is 4 and the total is
    // named; when both are equal, the entry's own limit is named.
    if (cap == max_bytes) {
      return Err(message("条目解压后超过 {} 上限", byte_limit_text(max_bytes)));
    }
    return Err(message("文档解压后总计超过 {} 上限", byte_limit_text(limits_.archive_bytes)));
  };
  std::string out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
    // The claimed size only sizes the first allocation; the cap below counts real bytes.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.size, cap)));
  }
  char buf[1 << 16];
  while (true) {
    const zip_int64_t n = zip_fread(file.get(), buf, sizeof buf);
    if (n < 0) return Err(zip_error_cause(zip_file_get_error(file.get())));
    if (n == 0) break;
    // Tested before appending, so `out` never grows beyond `cap`; an entry of exactly `cap` bytes
    // passes.
    if (out.size() + static_cast<std::uint64_t>(n) > cap) return over_cap();
    out.append(buf, static_cast<std::size_t>(n));
  }
  // Reached only when the entry was read to its end, so a failed read is not charged.
  bytes_read_ += out.size();
  return out;
}

Result<std::string> ZipArchive::read_head(std::size_t index, std::size_t max_bytes) {
  ZipFilePtr file(zip_fopen_index(za_, index, 0));
  if (!file) return Err(zip_error_cause(zip_get_error(za_)));
  const std::uint64_t allowance =
      limits_.archive_bytes > bytes_read_ ? limits_.archive_bytes - bytes_read_ : 0;
  // Unlike `read`, running into a limit is no error here: the result is just shorter, and empty
  // when nothing is left of the budget.
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, allowance)), '\0');
  std::size_t filled = 0;
  // One `zip_fread` may return less than was asked for, so it is repeated until the buffer is full
  // or the entry ends.
  while (filled < out.size()) {
    const zip_int64_t n = zip_fread(file.get(), out.data() + filled, out.size() - filled);
    if (n < 0) return Err(zip_error_cause(zip_file_get_error(file.get())));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  bytes_read_ += filled;
  return out;
}

// With a total of 100 and 70 read, an inner archive gets 30. If it uses 20, `charge_nested` brings
// this count to 90, and the next inner archive gets 10.
ZipLimits ZipArchive::nested_limits() const {
  const std::uint64_t left =
      limits_.archive_bytes > bytes_read_ ? limits_.archive_bytes - bytes_read_ : 0;
  return {limits_.part_bytes, left};
}

void ZipArchive::charge_nested(std::uint64_t bytes) {
  // A nested archive never reads past nested_limits(), so this stays within the allowance.
  assert(bytes <= nested_limits().archive_bytes);
  bytes_read_ += bytes;
}

Result<std::string> ZipArchive::read_text(std::size_t index) {
  // Here the limit for a single part applies, as well as the budget that `read` enforces in any
  // case.
  auto bytes = read(index, limits_.part_bytes);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return Err(kNotUtf8Cause);
  return bytes;
}

}  // namespace qr
