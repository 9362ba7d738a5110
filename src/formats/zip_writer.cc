/*
 * Builds a zip archive in memory through libzip. The archive handle writes into a buffer source on
 * which the writer holds a reference of its own; adding an entry only registers its name, data
 * source and fixed options. Finishing closes the handle, which compresses the data into the
 * buffer, and then copies the buffer out. Entry bytes must therefore stay alive from the add until
 * the finish.
 */
#include "formats/zip_writer.h"

#include <zip.h>

#include <utility>

#include "formats/zip_errors.h"

namespace qr {
namespace {

constexpr zip_uint16_t kDosTime = 0x0000;  // 00:00:00
// Bits 9-15 count years from 1980, bits 5-8 hold the month and bits 0-4 the day, so 0x0021 is year
// 0, month 1, day 1.
constexpr zip_uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr zip_uint32_t kFileMode = 0100644;
constexpr zip_uint32_t kDirectoryMode = 040755;

std::string take_error(zip_error_t* error) {
  std::string text = zip_error_cause(error);
  zip_error_fini(error);
  return text;
}

}  // namespace

Result<ZipWriter> ZipWriter::create() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return Err(take_error(&error));
  zip_source_keep(buffer);  // we read the finished archive back from it after zip_close
  zip* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!za) {
    // A failed open leaves the source with the caller, so both references are dropped: the one
    // from creation and the one from zip_source_keep.
    zip_source_free(buffer);
    zip_source_free(buffer);
    return Err(take_error(&error));
  }
  zip_error_fini(&error);
  ZipWriter writer;
  writer.za_ = za;
  writer.buffer_ = buffer;
  return writer;
}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : za_(std::exchange(other.za_, nullptr)), buffer_(std::exchange(other.buffer_, nullptr)) {}

ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept {
  if (this != &other) {
    if (za_) zip_discard(za_);
    if (buffer_) zip_source_free(buffer_);
    za_ = std::exchange(other.za_, nullptr);
    buffer_ = std::exchange(other.buffer_, nullptr);
  }
  return *this;
}

ZipWriter::~ZipWriter() {
  if (za_) zip_discard(za_);
  if (buffer_) zip_source_free(buffer_);
}

Status ZipWriter::set_options(long long index, bool directory) {
  const auto i = static_cast<zip_uint64_t>(index);
  // The Unix mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81A4, stored
  // as 0x81A40000.
  if (zip_set_file_compression(za_, i, directory ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               directory ? 0 : 6) != 0 ||
      zip_file_set_dostime(za_, i, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(za_, i, 0, ZIP_OPSYS_UNIX,
                                       (directory ? kDirectoryMode : kFileMode) << 16) != 0) {
    return Err(zip_error_cause(zip_get_error(za_)));
  }
  return Ok();
}

Status ZipWriter::add_directory(const std::string& name) {
  // zip_dir_add would append "/" to a name ending in "\"; an empty file entry keeps the name.
  zip_source_t* empty = zip_source_buffer(za_, nullptr, 0, 0);
  if (!empty) return Err(zip_error_cause(zip_get_error(za_)));
  const zip_int64_t index = zip_file_add(za_, name.c_str(), empty, ZIP_FL_ENC_GUESS);
  // libzip takes over the source only when the add succeeds; after a failure it must be freed
  // here.
  if (index < 0) {
    zip_source_free(empty);
    return Err(zip_error_cause(zip_get_error(za_)));
  }
  ++entries_;
  return set_options(index, true);
}

Status ZipWriter::add_file(const std::string& name, std::string data) {
  // Each string object has its own heap allocation, so growth of the vector does not move the
  // bytes libzip points at, not even those of a short string stored inside the object.
  data_.push_back(std::make_unique<std::string>(std::move(data)));
  const std::string& kept = *data_.back();
  zip_source_t* source = zip_source_buffer(za_, kept.data(), kept.size(), 0);
  if (!source) return Err(zip_error_cause(zip_get_error(za_)));
  const zip_int64_t index = zip_file_add(za_, name.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(source);
    data_.pop_back();
    return Err(zip_error_cause(zip_get_error(za_)));
  }
  ++entries_;
  return set_options(index, false);
}

Result<std::string> ZipWriter::finish() {
  if (entries_ == 0) {
    // libzip drops an archive without entries instead of writing one: the bare end record.
    zip_discard(za_);
    za_ = nullptr;
    // The signature and 18 zero bytes make up the 22-byte end record: no entries and no comment.
    return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  }
  if (zip_close(za_) != 0) {
    // The error belongs to the archive, which a failed close leaves open, so its text is taken
    // before the discard.
    std::string text = zip_error_cause(zip_get_error(za_));
    zip_discard(za_);
    za_ = nullptr;
    return Err(std::move(text));
  }
  // A successful close has freed the handle; clearing it keeps the destructor from discarding it
  // again.
  za_ = nullptr;
  std::string out;
  if (zip_source_open(buffer_) != 0) return Err(zip_error_cause(zip_source_error(buffer_)));
  zip_stat_t st;
  zip_stat_init(&st);
  // The size only saves reallocations; without it the loop still reads to the end.
  if (zip_source_stat(buffer_, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) out.reserve(st.size);
  char chunk[1 << 16];
  while (true) {
    const zip_int64_t n = zip_source_read(buffer_, chunk, sizeof chunk);
    if (n < 0) {
      std::string text = zip_error_cause(zip_source_error(buffer_));
      zip_source_close(buffer_);
      return Err(std::move(text));
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  zip_source_close(buffer_);
  return out;
}

}  // namespace qr
