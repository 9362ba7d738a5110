#include "formats/embedded_packages.h"

#include <functional>

#include "base/message.h"
#include "base/text.h"
#include "formats/docx_rewrite.h"
#include "formats/docx_text.h"
#include "formats/metadata_inspect.h"
#include "formats/office_package.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xlsx_text.h"

namespace qr {
namespace {

std::string_view file_name(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Opens the package in entry `index` of `outer` with outer's remaining allowance, runs `fn` on
// it and charges outer for what it read.
template <typename T>
Result<T> with_nested(ZipArchive& outer, std::size_t index, int depth,
                      const std::function<Result<T>(ZipArchive&)>& fn) {
  if (depth > kMaxEmbeddingDepth) return Err(message("嵌套超过 {} 层", kMaxEmbeddingDepth));
  QR_ASSIGN_OR_RETURN(const std::string bytes, outer.read(index));
  auto inner = ZipArchive::open_memory(bytes, outer.nested_limits());
  if (!inner) return Err(message("解压失败: {}", inner.error()));
  auto result = fn(*inner);
  outer.charge_nested(inner->bytes_read());
  return result;
}

}  // namespace

EmbeddedKind embedded_kind_of_type(std::string_view type) {
  if (type == "application/vnd.openxmlformats-officedocument.wordprocessingml.document" ||
      type == "application/vnd.ms-word.document.macroEnabled.12") {
    return EmbeddedKind::kWordDocument;
  }
  if (type == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" ||
      type == "application/vnd.ms-excel.sheet.macroEnabled.12") {
    return EmbeddedKind::kWorkbook;
  }
  return EmbeddedKind::kOther;
}

EmbeddedObjects find_embedded_objects(const OfficePackage& package) {
  static constexpr std::string_view kObjectTypes[] = {
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      "application/vnd.ms-word.document.macroEnabled.12",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      "application/vnd.ms-excel.sheet.macroEnabled.12",
      "application/vnd.openxmlformats-officedocument.presentationml.presentation",
      "application/vnd.ms-powerpoint.presentation.macroEnabled.12",
      "application/vnd.openxmlformats-officedocument.oleObject",
      // Macros: their code and its strings are kept as they are, unread.
      "application/vnd.ms-office.vbaProject",
  };
  EmbeddedObjects objects;
  const auto add = [&](const std::string& part) {
    objects.emplace(part, embedded_kind_of_type(package.content_type(part)));
  };
  static constexpr std::string_view kObjectRelationships[] = {"package", "oleObject", "vbaProject"};
  for (const std::string& part : package.parts_of_type(kObjectTypes)) add(part);
  for (const std::string& part : package.parts_related_by(kObjectRelationships)) add(part);
  return objects;
}

Status append_embedded_texts(ZipArchive& archive, const OfficePackage& package, int depth,
                             std::vector<std::string>& lines) {
  const EmbeddedObjects objects = find_embedded_objects(package);
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    const auto found = objects.find(name);
    if (found == objects.end() || found->second == EmbeddedKind::kOther) continue;
    auto text = read_embedded_text(archive, i, found->second, depth);
    if (!text) return Err(message("读取嵌入文档 {} 失败: {}", name, text.error()));
    if (!trim(*text).empty()) lines.push_back(std::move(*text));
  }
  return Ok();
}

Result<std::string> read_embedded_text(ZipArchive& archive, std::size_t index, EmbeddedKind kind,
                                       int depth) {
  const std::function<Result<std::string>(ZipArchive&)> read =
      [&](ZipArchive& inner) -> Result<std::string> {
    return kind == EmbeddedKind::kWordDocument ? read_docx_text(inner, depth + 1)
                                               : read_xlsx_text(inner, depth + 1);
  };
  return with_nested(archive, index, depth + 1, read);
}

PackageRewriter embedded_package_rewriter(EmbeddedKind kind, const Replacer& replacer, bool scrub,
                                          int depth) {
  return [&replacer, scrub, depth, kind](std::string_view bytes,
                                         ZipArchive& outer) -> Result<std::string> {
    if (depth + 1 > kMaxEmbeddingDepth) return Err(message("嵌套超过 {} 层", kMaxEmbeddingDepth));
    return rewrite_nested_archive(bytes, outer, [&](ZipArchive& inner) {
      return kind == EmbeddedKind::kWordDocument
                 ? rewrite_docx_entries(inner, replacer, scrub, depth + 1)
                 : rewrite_xlsx_entries(inner, replacer, scrub, depth + 1);
    });
  };
}

PackageRoute embedded_package_route(const EmbeddedObjects& objects, const Replacer& replacer,
                                    bool scrub, int depth) {
  return [&objects, &replacer, scrub, depth](const std::string& name) -> PackageRewriter {
    const auto found = objects.find(name);
    if (found == objects.end() || found->second == EmbeddedKind::kOther) return {};
    return embedded_package_rewriter(found->second, replacer, scrub, depth);
  };
}

WorkbookRenames embedded_workbook_renames(ZipArchive& archive, std::string_view entry,
                                          const Replacer& replacer, int depth) {
  const auto index = archive.find(entry);
  if (!index) return {};
  const std::function<Result<WorkbookRenames>(ZipArchive&)> plan =
      [&](ZipArchive& inner) -> Result<WorkbookRenames> {
    return plan_xlsx_renames(inner, replacer);
  };
  auto renames = with_nested(archive, *index, depth + 1, plan);
  return renames ? std::move(*renames) : WorkbookRenames{};
}

namespace {

// Appends the objects that cannot be rewritten, named by their path from the document.
void collect_unrewritable(ZipArchive& archive, int depth, const std::string& prefix,
                          std::vector<std::string>& names,
                          std::vector<HiddenMetadataItem>& package_items) {
  const EmbeddedObjects objects = find_embedded_objects(OfficePackage::read(archive));
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    const auto found = objects.find(name);
    if (found == objects.end()) continue;
    const EmbeddedKind* kind = &found->second;
    const std::string path = prefix + std::string(file_name(name));
    if (*kind == EmbeddedKind::kOther || depth + 1 > kMaxEmbeddingDepth) {
      names.push_back(path);
      continue;
    }
    const std::function<Result<int>(ZipArchive&)> inspect = [&](ZipArchive& inner) -> Result<int> {
      std::vector<HiddenMetadataItem> own = *kind == EmbeddedKind::kWordDocument
                                                ? inspect_docx_metadata(inner)
                                                : inspect_xlsx_metadata(inner);
      std::string details;
      std::vector<HiddenMetadataItem> kept;
      for (const auto& item : own) {
        // The export keeps pictures as they are: they stay an item of their own, never one of
        // the hidden properties the export cleans.
        if (item.kind == "pictures") {
          kept.push_back({item.kind, item.label, message("嵌入文档 {}：{}", path, item.detail)});
          continue;
        }
        if (!details.empty()) details += "、";
        details += item.detail;
      }
      if (!details.empty()) {
        package_items.push_back(
            {"embedded_metadata", "嵌入文档隐藏属性", message("嵌入文档 {}：{}", path, details)});
      }
      for (auto& item : kept) package_items.push_back(std::move(item));
      collect_unrewritable(inner, depth + 1, path + " → ", names, package_items);
      return 0;
    };
    // A package that cannot be opened cannot be rewritten either: the export refuses it.
    if (!with_nested(archive, i, depth + 1, inspect)) names.push_back(path);
  }
}

}  // namespace

std::vector<HiddenMetadataItem> inspect_embedded(ZipArchive& archive, int depth) {
  std::vector<std::string> names;
  std::vector<HiddenMetadataItem> package_items;
  collect_unrewritable(archive, depth, "", names, package_items);
  std::vector<HiddenMetadataItem> items;
  if (!names.empty()) {
    std::string joined;
    for (const auto& n : names) {
      if (!joined.empty()) joined += "、";
      joined += n;
    }
    items.push_back({"embedded_objects", "无法脱敏的嵌入对象",
                     message("无法脱敏的嵌入对象 {} 个，将原样导出（{}）", names.size(), joined)});
  }
  for (auto& item : package_items) items.push_back(std::move(item));
  return items;
}

}  // namespace qr
