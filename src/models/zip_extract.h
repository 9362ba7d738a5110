// Unpacking a model package (a zip file) into a fresh staging folder, refusing every entry that
// could land outside it: links, absolute names, "..", drive prefixes. Entries become plain files
// (modes and times in the archive are not applied). What is written is counted as it is
// written, because an archive's declared sizes cannot be trusted: a package that would exceed
// the byte or entry cap, or nearly fill the disk, fails and leaves its partial output to the
// caller's cleanup.
#ifndef QR_MODELS_ZIP_EXTRACT_H_
#define QR_MODELS_ZIP_EXTRACT_H_

#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace qr {

// Why installing a model file failed, for a caller that keeps the file to try again: a file
// refused for what it holds fails the same way every time, a failure of the disk, a folder or a
// cancellation may not.
enum class InstallFailure : std::uint8_t { package_refused, environment };

struct ZipExtractLimits {
  std::uint64_t max_total_bytes = 32ull << 30;
  std::uint64_t max_entries = 100000;
  // Free space that must stay on the staging volume.
  std::uint64_t min_free_bytes = 64ull << 20;
};

// Opens `archive` and extracts every entry below `dest` (which exists and is empty). On failure
// `*failure`, when given, says whether the archive itself was refused (not a zip, damaged, an
// entry refused, a cap exceeded) or the disk failed.
Status unpack_zip_package(const std::filesystem::path& archive, const std::filesystem::path& dest,
                          const ZipExtractLimits& limits = {}, InstallFailure* failure = nullptr);

}  // namespace qr

#endif  // QR_MODELS_ZIP_EXTRACT_H_
