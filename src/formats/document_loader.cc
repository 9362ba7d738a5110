#include "formats/document_loader.h"

#include "base/message.h"
#include "base/text.h"
#include "formats/document_path.h"
#include "formats/docx_text.h"
#include "formats/office_file.h"
#include "formats/pdf_text.h"
#include "formats/text_decode.h"
#include "formats/xlsx_text.h"

namespace qr {

nlohmann::ordered_json to_json(const LoadedFile& file) {
  nlohmann::ordered_json j;
  j["name"] = file.name;
  j["ext"] = file.ext;
  j["path"] = file.path;
  j["content"] = file.content;
  j["warning"] = file.warning ? nlohmann::ordered_json(*file.warning) : nullptr;
  return j;
}

namespace {

// The file a failure is about, as the user knows it: its last component, shown even when it is not
// valid UTF-8, since several failing files may all lack a clean name.
std::string failure_name(const std::string& path) {
  const auto name = path_file_name(path);
  if (name) return utf8_lossy(*name);
  return path.empty() ? std::string(kUnnamedDocument) : utf8_lossy(path);
}

Result<LoadedFile> read_document(const std::string& path) {
  LoadedFile file;
  file.name = document_name(path);
  file.ext = unicode_lower(path_extension(path).value_or("txt"));
  file.path = utf8_lossy(path);
  const std::string& ext = file.ext;
  Result<std::string> content = std::string();
  if (ext == "md" || ext == "txt" || ext == "csv" || ext == "markdown") {
    content = read_text_with_fallback(path);
  } else if (ext == "pdf") {
    content = read_pdf_text(path);
    file.warning = "文字版 PDF 脱敏后将导出为 .md 供 AI 使用，不覆盖原 PDF 排版。";
  } else if (ext == "docx") {
    content = read_docx_text(path);
  } else if (ext == "xlsx") {
    content = read_xlsx_text(path);
  } else if (ext == "doc" || ext == "xls") {
    return Err(legacy_office_refusal(ext));
  } else {
    return Err(message("暂不支持的文件格式: .{}", ext));
  }
  if (!content) return Err(std::move(content).error());
  file.content = std::move(*content);
  return file;
}

}  // namespace

Result<LoadedFile> load_document(const std::string& path) {
  auto loaded = read_document(path);
  // A load is of several files at once: a cause that does not name its file tells the user nothing.
  if (!loaded) return Err(message("{}：{}", failure_name(path), loaded.error()));
  return loaded;
}

}  // namespace qr
