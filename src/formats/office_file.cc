/*
 * Tells password-protected and legacy Office files from zip packages before the zip reader sees
 * them. open_office_file opens the path, has compound_file_kind look at the descriptor, and hands
 * that same descriptor to ZipArchive only when the file is no compound file. The scan for an
 * encrypted package starts only after the eight magic bytes match, so an ordinary package costs
 * one small read here.
 */
#include "formats/office_file.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/message.h"
#include "formats/file_io.h"

namespace qr {
namespace {

constexpr std::array<unsigned char, 8> kCompoundMagic = {0xD0, 0xCF, 0x11, 0xE0,
                                                         0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kDirectoryEntryBytes = 128;

// A directory entry naming the stream "EncryptedPackage": the name in UTF-16LE with its NUL,
// the name's byte length (34) at offset 64 and the object type "stream" (2) at offset 66.
bool is_encrypted_package_entry(const unsigned char* entry) {
  constexpr std::string_view kName = "EncryptedPackage";
  for (std::size_t i = 0; i < kName.size(); ++i) {
    if (entry[2 * i] != static_cast<unsigned char>(kName[i]) || entry[2 * i + 1] != 0) {
      return false;
    }
  }
  // Sixteen letters and the NUL at two bytes each give 34; the NUL itself is checked at bytes 32
  // and 33.
  const std::size_t name_bytes = (kName.size() + 1) * 2;
  return entry[2 * kName.size()] == 0 && entry[2 * kName.size() + 1] == 0 &&
         entry[64] == name_bytes && entry[65] == 0 && entry[66] == 2;
}

ssize_t read_at(int fd, unsigned char* buffer, std::size_t size, off_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, size, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool holds_encrypted_package(int fd) {
  // A whole number of entries per chunk keeps an entry from being split between two reads.
  constexpr std::size_t kChunk = kDirectoryEntryBytes * 8192;  // 1 MiB, whole entries
  std::vector<unsigned char> buffer(kChunk);
  for (off_t offset = 0;; offset += static_cast<off_t>(kChunk)) {
    const ssize_t got = read_at(fd, buffer.data(), kChunk, offset);
    // End of file and a read error both count as "not found", so compound_file_kind then answers
    // legacy.
    if (got <= 0) return false;
    const auto size = static_cast<std::size_t>(got);
    // A tail shorter than one entry is skipped, which keeps the check inside the bytes just read.
    for (std::size_t at = 0; at + kDirectoryEntryBytes <= size; at += kDirectoryEntryBytes) {
      if (is_encrypted_package_entry(buffer.data() + at)) return true;
    }
    if (size < kChunk) return false;
  }
}

std::string_view format_label(OfficeFormat format) {
  return format == OfficeFormat::docx ? "DOCX" : "XLSX";
}

}  // namespace

std::string legacy_office_refusal(std::string_view legacy_ext) {
  return message(
      "暂未检测到本地 LibreOffice 无头转换环境，请先用 WPS/Office 将 .{} 另存为 .{}x 后导入。",
      legacy_ext, legacy_ext);
}

CompoundFile compound_file_kind(int fd) {
  std::array<unsigned char, kCompoundMagic.size()> head{};
  if (read_at(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
      head != kCompoundMagic) {
    return CompoundFile::none;
  }
  return holds_encrypted_package(fd) ? CompoundFile::encrypted : CompoundFile::legacy;
}

Result<ZipArchive> open_office_file(const std::string& path, OfficeFormat format) {
  auto fd = open_regular_file(path);
  if (!fd) return Err(message("打开 {} 失败: {}", format_label(format), fd.error()));
  switch (compound_file_kind(fd->get())) {
    case CompoundFile::encrypted:
      return Err(kEncryptedOfficeFile);
    case CompoundFile::legacy:
      // The extension follows the requested format, not the content: an unencrypted compound file
      // opened as XLSX is called an .xls.
      return Err(legacy_office_refusal(format == OfficeFormat::docx ? "doc" : "xls"));
    case CompoundFile::none:
      break;
  }
  auto archive = ZipArchive::open(std::move(*fd));
  if (!archive) return Err(message("解压 {} 失败: {}", format_label(format), archive.error()));
  return archive;
}

}  // namespace qr
