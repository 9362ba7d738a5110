#include "formats/embedded_packages.h"

#include <functional>

#include "base/message.h"
#include "base/text.h"
#include "formats/docx_rewrite.h"
#include "formats/docx_text.h"
#include "formats/metadata_inspect.h"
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
  auto bytes = outer.read(index);
  if (!bytes) return Err(std::move(bytes).error());
  auto inner = ZipArchive::open_memory(*bytes, outer.nested_limits());
  if (!inner) return Err(message("解压失败: {}", inner.error()));
  auto result = fn(*inner);
  outer.charge_nested(inner->bytes_read());
  return result;
}

}  // namespace

std::optional<EmbeddedKind> embedded_kind(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == name.size()) return std::nullopt;
  const std::string_view dir = name.substr(0, slash);
  const std::size_t dir_start = dir.rfind('/');
  if ((dir_start == std::string_view::npos ? dir : dir.substr(dir_start + 1)) != "embeddings") {
    return std::nullopt;
  }
  const std::string_view file = name.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  const std::string ext = dot == std::string_view::npos ? "" : ascii_lower(file.substr(dot + 1));
  if (ext == "docx" || ext == "docm") return EmbeddedKind::kWordDocument;
  if (ext == "xlsx" || ext == "xlsm") return EmbeddedKind::kWorkbook;
  return EmbeddedKind::kOther;
}

Status append_embedded_texts(ZipArchive& archive, int depth, std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    const auto kind = embedded_kind(name);
    if (!kind || *kind == EmbeddedKind::kOther) continue;
    const std::function<Result<std::string>(ZipArchive&)> read =
        [&](ZipArchive& inner) -> Result<std::string> {
      return *kind == EmbeddedKind::kWordDocument ? read_docx_text(inner, depth + 1)
                                                  : read_xlsx_text(inner, depth + 1);
    };
    auto text = with_nested(archive, i, depth + 1, read);
    if (!text) return Err(message("读取嵌入文档 {} 失败: {}", name, text.error()));
    if (!trim(*text).empty()) lines.push_back(std::move(*text));
  }
  return Ok();
}

PackageRoute embedded_package_route(const Replacer& replacer, bool scrub, int depth) {
  return [&replacer, scrub, depth](const std::string& name) -> PackageRewriter {
    const auto kind = embedded_kind(name);
    if (!kind || *kind == EmbeddedKind::kOther) return {};
    return [&replacer, scrub, depth, kind = *kind](std::string_view bytes,
                                                   ZipArchive& outer) -> Result<std::string> {
      if (depth + 1 > kMaxEmbeddingDepth) {
        return Err(message("嵌套超过 {} 层", kMaxEmbeddingDepth));
      }
      return rewrite_nested_archive(bytes, outer, [&](ZipArchive& inner) {
        return kind == EmbeddedKind::kWordDocument
                   ? rewrite_docx_entries(inner, replacer, scrub, depth + 1)
                   : rewrite_xlsx_entries(inner, replacer, scrub, depth + 1);
      });
    };
  };
}

namespace {

// Appends the objects that cannot be rewritten, named by their path from the document.
void collect_unrewritable(ZipArchive& archive, int depth, const std::string& prefix,
                          std::vector<std::string>& names,
                          std::vector<HiddenMetadataItem>& package_items) {
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    const auto kind = embedded_kind(name);
    if (!kind) continue;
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
      for (const auto& item : own) {
        if (!details.empty()) details += "、";
        details += item.detail;
      }
      if (!details.empty()) {
        package_items.push_back(
            {"embedded_metadata", "嵌入文档隐藏属性", message("嵌入文档 {}：{}", path, details)});
      }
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
