// Opening a Word or Excel file the user named as the zip package it must be. A password-protected
// Office document is no zip at all: Office encrypts the whole package into the "EncryptedPackage"
// stream of an OLE compound file, as it also stores a legacy .doc or .xls. Both are told apart
// here, so the user learns what to do instead of reading that the file is no zip archive.
#ifndef QR_FORMATS_OFFICE_FILE_H_
#define QR_FORMATS_OFFICE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/zip_archive.h"

namespace qr {

inline constexpr char kEncryptedOfficeFile[] =
    "文件已加密（设置了打开密码），无法读取。请先在 Office 中取消密码保护后再导入。";

// The refusal of a legacy binary Word or Excel file; `legacy_ext` is "doc" or "xls".
std::string legacy_office_refusal(std::string_view legacy_ext);

enum class CompoundFile : std::uint8_t {
  none,       // not an OLE compound file
  encrypted,  // a compound file holding an "EncryptedPackage" stream
  legacy,     // any other compound file: a .doc, .xls or the like
};

// What the regular file open at `fd` is, read with pread (the file offset stays where it is).
// The directory entry is searched at every 128-byte boundary of the file rather than through the
// compound file's sector chains: entries always sit on one (sectors are 512 or 4096 bytes and
// numbered from the end of the header), and a damaged chain cannot hide one or loop.
CompoundFile compound_file_kind(int fd);

enum class OfficeFormat : std::uint8_t { docx, xlsx };

// The file at `path` opened as a package of `format`. Failures: "打开 DOCX 失败: {}" (the cause
// of open_regular_file), kEncryptedOfficeFile, legacy_office_refusal("doc") for a compound file
// that is not encrypted, and "解压 DOCX 失败: {}" (ZipArchive::open's cause); for XLSX alike.
Result<ZipArchive> open_office_file(const std::string& path, OfficeFormat format);

}  // namespace qr

#endif  // QR_FORMATS_OFFICE_FILE_H_
