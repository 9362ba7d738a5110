#include "formats/archive_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/message.h"
#include "base/os_error.h"
#include "formats/file_io.h"
#include "formats/office_file.h"
#include "formats/xml_reader.h"
#include "formats/zip_archive.h"
#include "formats/zip_writer.h"

namespace qr {
namespace {

// The output file from its creation on; removed on destruction unless kept.
class OutputFile {
 public:
  OutputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }

  Status write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Err(os_error_text(errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Ok();
  }

  Status close_and_keep() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Err(os_error_text(errno));
    kept_ = true;
    return Ok();
  }

 private:
  std::string path_;
  int fd_;
  bool kept_ = false;
};

// The rewriter's text, naming the part unless it does already: a document of many parts
// cannot be mended by someone who is not told which one failed.
std::string part_failure(const std::string& name, std::string cause) {
  if (cause.find(name) != std::string::npos) return cause;
  return message("{}（部件 {}）", cause, name);
}

// Whether the prolog of a part (what comes before its root element) declares a document type.
// Office parts never do; one that does can define entities that a reader expands into text the
// rewrite never saw, so such a part is refused rather than written back.
bool declares_document_type(std::string_view text) {
  XmlReader reader(text);
  while (true) {
    auto e = reader.next();
    if (!e || e->kind == XmlEventKind::kEof || e->kind == XmlEventKind::kStart ||
        e->kind == XmlEventKind::kEmpty) {
      return false;
    }
    if (e->kind == XmlEventKind::kDocType) return true;
  }
}

}  // namespace

Result<std::string> rewrite_part(const std::string& name, std::string_view text,
                                 const PartRewriter& rewrite) {
  if (declares_document_type(text)) {
    return Err(message("{} 含有文档类型声明（DTD），无法安全解析，未导出此文档", name));
  }
  auto rewritten = rewrite(text);
  if (!rewritten) return Err(part_failure(name, std::move(rewritten).error()));
  return rewritten;
}

namespace {

Result<std::string> entry_data(ZipArchive& source, std::size_t i, const EntryRoute& parts,
                               const PackageRoute& packages, PreparedEntries* prepared) {
  const std::string& name = source.name(i);
  if (prepared) {
    if (auto it = prepared->find(name); it != prepared->end()) {
      std::string bytes = std::move(it->second);
      prepared->erase(it);  // a repeated name is read and then refused by the writer
      return bytes;
    }
  }
  if (PackageRewriter rewrite = packages ? packages(name) : PackageRewriter()) {
    auto bytes = source.read(i);
    if (!bytes) return Err(message("读取 {} 失败: {}", name, bytes.error()));
    auto rewritten = rewrite(*bytes, source);
    if (!rewritten) {
      // A package inside this one names its own path: "a.docx → b.xlsx 无法脱敏导出: …".
      constexpr std::string_view kNested = "嵌入文档 ";
      const std::string& cause = rewritten.error();
      if (cause.starts_with(kNested)) {
        return Err(message("嵌入文档 {} → {}", name, cause.substr(kNested.size())));
      }
      return Err(message("嵌入文档 {} 无法脱敏导出: {}", name, cause));
    }
    return rewritten;
  }
  if (PartRewriter rewrite = parts(name)) {
    auto text = source.read_text(i);
    if (!text) return Err(message("读取 {} 失败: {}", name, text.error()));
    return rewrite_part(name, *text, rewrite);
  }
  auto bytes = source.read(i);
  if (!bytes) return Err(message("读取 {} 失败: {}", name, bytes.error()));
  return bytes;
}

}  // namespace

Result<std::string> rewrite_entries(ZipArchive& source, const EntryRoute& parts,
                                    const PackageRoute& packages, PreparedEntries* prepared,
                                    const EntryCheck* check) {
  auto writer = ZipWriter::create();
  if (!writer) return Err(message("生成压缩包失败: {}", writer.error()));
  for (std::size_t i = 0; i < source.entry_count(); ++i) {
    const std::string& name = source.name(i);
    if (auto openable = source.check_openable(i); !openable) {
      return Err(message("读取 {} 失败: {}", name, openable.error()));
    }
    // libzip's texts ("File already exists" for a repeated name) name no entry on their own.
    const auto write_failed = [&name](const std::string& cause) {
      return Err(message("写入 {} 失败: {}", name, cause));
    };
    if (source.is_directory(i)) {
      // A folder's name can hold a name as well as a file's.
      std::string none;
      if (check) QR_TRY((*check)(name, none));
      if (auto added = writer->add_directory(name); !added) return write_failed(added.error());
      continue;
    }
    QR_ASSIGN_OR_RETURN(std::string data, entry_data(source, i, parts, packages, prepared));
    if (check) QR_TRY((*check)(name, data));
    if (auto added = writer->add_file(name, std::move(data)); !added) {
      return write_failed(added.error());
    }
  }
  auto archive = writer->finish();
  if (!archive) return Err(message("生成压缩包失败: {}", archive.error()));
  return archive;
}

Result<std::string> rewrite_nested_archive(std::string_view bytes, ZipArchive& outer,
                                           const ArchiveRewrite& rewrite) {
  auto inner = ZipArchive::open_memory(bytes, outer.nested_limits());
  if (!inner) return Err(message("解压失败: {}", inner.error()));
  auto rewritten = rewrite(*inner);
  outer.charge_nested(inner->bytes_read());
  return rewritten;
}

Status rewrite_archive(const std::string& source_path, const std::string& output_path,
                       const ArchiveRewriteTexts& texts, const RoutePlanner& plan) {
  return rewrite_archive_file(source_path, output_path, texts,
                              [&plan](ZipArchive& source) -> Result<std::string> {
                                auto route = plan(source);
                                if (!route) return Err(std::move(route).error());
                                return rewrite_entries(source, *route);
                              });
}

Status rewrite_archive_file(const std::string& source_path, const std::string& output_path,
                            const ArchiveRewriteTexts& texts, const ArchiveRewrite& rewrite) {
  auto fd = open_regular_file(source_path);
  if (!fd) return Err(message(texts.open_source, fd.error()));
  struct stat source_stat;
  const bool have_source_stat = ::fstat(fd->get(), &source_stat) == 0;
  // Loading refuses it too; this catches a source replaced by its encrypted copy since.
  if (compound_file_kind(fd->get()) == CompoundFile::encrypted) return Err(kEncryptedOfficeFile);
  auto source = ZipArchive::open(std::move(*fd));
  if (!source) return Err(message(texts.unzip_source, source.error()));
  auto archive = rewrite(*source);
  if (!archive) return Err(std::move(archive).error());

  const std::filesystem::path parent = std::filesystem::path(output_path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return Err(message("创建输出目录失败: {}", os_error_text(ec.value())));
  }
  // Writing over the source itself would destroy the user's original.
  struct stat output_stat;
  if (have_source_stat && ::stat(output_path.c_str(), &output_stat) == 0 &&
      output_stat.st_dev == source_stat.st_dev && output_stat.st_ino == source_stat.st_ino) {
    return Err(message(texts.create_target, "目标文件就是源文件"));
  }
  const int out_fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out_fd < 0) return Err(message(texts.create_target, os_error_text(errno)));
  OutputFile output(output_path, out_fd);

  const auto target_failed = [&texts](const std::string& cause) {
    return Err(message(texts.create_target, cause));
  };
  if (auto written = output.write_all(*archive); !written) return target_failed(written.error());
  if (auto closed = output.close_and_keep(); !closed) return target_failed(closed.error());
  return Ok();
}

}  // namespace qr
