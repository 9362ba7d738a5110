// Building a zip archive in memory with one fixed set of entry options, for the rewritten
// documents: Deflate level 6 for files (stored for directories), the time 1980-01-01 00:00:00,
// Unix modes 0o100644 / 0o40755, no encryption, no comments, no alignment padding. Nothing is
// written to disk here; the caller writes the finished bytes, so it alone decides when an output
// file exists.
#ifndef QR_FORMATS_ZIP_WRITER_H_
#define QR_FORMATS_ZIP_WRITER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct zip;
struct zip_source;

namespace qr {

class ZipWriter {
 public:
  // Fails with libzip's text.
  static Result<ZipWriter> create();

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  // The name is stored as given (no "/" appended); errors are libzip's texts, such as
  // "File already exists" for a second entry of the same name.
  Status add_directory(const std::string& name);
  Status add_file(const std::string& name, std::string data);

  // Compresses every entry and returns the whole archive. The writer is spent afterwards.
  Result<std::string> finish();

 private:
  ZipWriter() = default;
  Status set_options(long long index, bool directory);

  zip* za_ = nullptr;
  zip_source* buffer_ = nullptr;  // the in-memory archive, kept alive past zip_close
  // Entry data, which libzip reads only in finish().
  std::vector<std::unique_ptr<std::string>> data_;
  std::size_t entries_ = 0;
};

}  // namespace qr

#endif  // QR_FORMATS_ZIP_WRITER_H_
