/*
 * Produces the exported file by one of two routes. A docx or xlsx whose source can still be found
 * is rewritten from that archive with the replacer; anything else is written out from `text`, to
 * which the replacer is not applied here. When a check is given, it takes part in both routes, and
 * on the text route its failure returns before the output file is opened.
 */
#include "formats/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/message.h"
#include "base/os_error.h"
#include "formats/check/archive_check.h"
#include "formats/docx_rewrite.h"
#include "formats/xlsx_rewrite.h"

namespace qr {
namespace {

// "Exists" means its metadata can be read; any failure counts as missing.
bool source_exists(const std::optional<std::string>& path) {
  struct stat st;
  return path && ::stat(path->c_str(), &st) == 0;
}

}  // namespace

// The extension must match exactly: "docx" qualifies, while "DOCX" or ".docx" takes the text
// route.
bool export_rewrites_source(std::string_view ext, const std::optional<std::string>& source_path) {
  return (ext == "docx" || ext == "xlsx") && source_exists(source_path);
}

Status export_document_with_options(const std::optional<std::string>& source_path,
                                    std::string_view ext, std::string_view text,
                                    const Replacer& replacer, const std::string& output_path,
                                    bool scrub, const OriginalCheck* check) {
  if (export_rewrites_source(ext, source_path)) {
    const bool docx = ext == "docx";
    return rewrite_archive_file(
        *source_path, output_path, docx ? kDocxArchiveTexts : kXlsxArchiveTexts,
        [&](ZipArchive& source) -> Result<std::string> {
          if (docx) {
            // This check needs the bound properties, which arrive as its argument, so it is built
            // when called. It dereferences `check`, hence the null pointer passed below when there
            // is none.
            const DocxEntryCheck checked = [&](const BoundProperties& bound) {
              return exported_entry_check(source, *check, scrub, &bound);
            };
            return rewrite_docx_entries(source, replacer, scrub, 0, check ? &checked : nullptr);
          }
          EntryCheck checked;
          if (check) checked = exported_entry_check(source, *check, scrub);
          return rewrite_xlsx_entries(source, replacer, scrub, 0, check ? &checked : nullptr);
        });
  }
  if (!check) return write_utf8_text(output_path, text);
  // The string the check returns is what gets written, not `text`.
  QR_ASSIGN_OR_RETURN(const std::string checked, check_exported_text(std::string(text), *check));
  return write_utf8_text(output_path, checked);
}

Status write_utf8_text(const std::string& output_path, std::string_view text) {
  // A bare name such as "out.txt" has an empty parent, and there is no directory to create.
  const std::filesystem::path parent = std::filesystem::path(output_path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return Err(message("创建输出目录失败: {}", os_error_text(ec.value())));
  }
  const int fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Err(message("写入文件失败: {}", os_error_text(errno)));
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return Err(message("写入文件失败: {}", os_error_text(err)));
    }
    // A write may be partial: if 4 of 10 bytes are taken, the next pass sends the other 6.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return Err(message("写入文件失败: {}", os_error_text(errno)));
  return Ok();
}

}  // namespace qr
