#include "formats/embedded_packages.h"

#include <functional>
#include <set>

#include "base/message.h"
#include "base/text.h"
#include "formats/alt_chunks.h"
#include "formats/docx_rewrite.h"
#include "formats/docx_text.h"
#include "formats/metadata_inspect.h"
#include "formats/metadata_scrub.h"
#include "formats/office_package.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xlsx_text.h"
#include "formats/xml_places.h"

namespace qr {
namespace {

// A zip file's first bytes: the export's last check reads such an object as a package, entry by
// entry, and rewrites the values of its parts that hold an original.
constexpr std::string_view kZipHead("PK\x03\x04", 4);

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

namespace {

// A zip of a kind no rewriter knows (a presentation), with the scrub flag: its properties are
// blanked, and its link targets and custom property names go through the replacer, as a
// document's do; everything else is copied, for the export's last check to search. Any other
// object is copied as it is.
PackageRewriter package_metadata_scrubber(const Replacer& replacer) {
  return [&replacer](std::string_view bytes, ZipArchive& outer) -> Result<std::string> {
    if (!bytes.starts_with(kZipHead)) return std::string(bytes);
    return rewrite_nested_archive(bytes, outer, [&replacer](ZipArchive& inner) {
      const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
      const XmlPlaces links = external_link_places(replace);
      const XmlPlaces custom = custom_property_places(replace);
      const auto places = [](const XmlPlaces& p, const char* parse_error) -> PartRewriter {
        return [&p, parse_error](std::string_view text) {
          return rewrite_xml_places(text, p, parse_error);
        };
      };
      const PropertyParts props = find_property_parts(OfficePackage::read(inner));
      const EntryRoute route = [&](const std::string& name) -> PartRewriter {
        switch (property_part_of(props, name)) {
          case PropertyPart::kCore:
            return scrub_core_properties_xml;
          case PropertyPart::kApp:
            return scrub_app_properties_xml;
          case PropertyPart::kCustom:
            return places(custom, "解析 XML 失败: {}");
          case PropertyPart::kNone:
            break;
        }
        return name.ends_with(".rels") ? places(links, "解析 XML 失败: {}") : PartRewriter();
      };
      return rewrite_entries(inner, route);
    });
  };
}

}  // namespace

PackageRoute embedded_package_route(const EmbeddedObjects& objects, const Replacer& replacer,
                                    bool scrub, int depth) {
  return [&objects, &replacer, scrub, depth](const std::string& name) -> PackageRewriter {
    const auto found = objects.find(name);
    if (found == objects.end()) return {};
    if (found->second == EmbeddedKind::kOther) {
      return scrub ? package_metadata_scrubber(replacer) : PackageRewriter();
    }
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

// What the export cannot rewrite, named by their path from the document, by what happens to them:
// `objects` leave as they are unless they hold an original, which refuses the document; the
// originals in `packages` (zip files of another kind: presentations...) are replaced value by
// value; `refused` (documents nested too deep or that cannot be opened, document chunks of a
// format no rewrite handles) refuse the document.
struct Unrewritable {
  std::vector<std::string> objects, packages, refused;
};

// The items of a package embedded at `path`, each with what the export does with it: its content
// and its metadata in one item each, pictures as they were.
void append_package_items(const std::vector<HiddenMetadataItem>& own, const std::string& path,
                          std::vector<HiddenMetadataItem>& items) {
  std::string content, metadata;
  std::vector<HiddenMetadataItem> pictures;
  for (const auto& item : own) {
    if (item.handling == MetadataHandling::unrewritable) {
      pictures.push_back(
          {item.kind, item.label, message("嵌入文档 {}：{}", path, item.detail), item.handling});
      continue;
    }
    std::string& to = item.handling == MetadataHandling::redacted ? content : metadata;
    if (!to.empty()) to += "、";
    to += item.detail;
  }
  if (!content.empty()) {
    items.push_back({"embedded_content", "嵌入文档内容", message("嵌入文档 {}：{}", path, content),
                     MetadataHandling::redacted});
  }
  if (!metadata.empty()) {
    items.push_back({"embedded_metadata", "嵌入文档隐藏属性",
                     message("嵌入文档 {}：{}", path, metadata), MetadataHandling::scrubbed});
  }
  for (auto& item : pictures) items.push_back(std::move(item));
}

// An object of a kind the rewriters do not know: a package when it is a zip file, whose
// properties are listed as those of an embedded document.
void add_other(ZipArchive& archive, std::size_t index, int depth, const std::string& path,
               Unrewritable& found, std::vector<HiddenMetadataItem>& package_items) {
  auto head = archive.read_head(index, kZipHead.size());
  if (!head || *head != kZipHead) {
    found.objects.push_back(path);
    return;
  }
  found.packages.push_back(path);
  const std::function<Result<int>(ZipArchive&)> inspect = [&](ZipArchive& inner) -> Result<int> {
    append_package_items(inspect_package_properties(inner), path, package_items);
    return 0;
  };
  // One that cannot be opened holds no property the export could keep: the last check refuses it.
  (void)with_nested(archive, index, depth + 1, inspect);
}

// What a package embeds, as the export meets it: its embedded objects, and the chunks of other
// documents merged into its body (alt_chunks.h): a Word document among them is rewritten as an
// embedded one, a chunk of a format no rewrite handles refuses the document.
struct Embedded {
  EmbeddedObjects objects;
  std::set<std::string, std::less<>> refused;
};

Embedded find_embedded(const OfficePackage& package) {
  Embedded found{find_embedded_objects(package), {}};
  for (const auto& [name, chunk] : find_alt_chunks(package)) {
    if (chunk.format == AltChunkFormat::kWordDocument) {
      found.objects.emplace(name, EmbeddedKind::kWordDocument);
    } else if (chunk.format == AltChunkFormat::kUnsupported) {
      found.refused.insert(name);
    }
  }
  return found;
}

// Collects what cannot be rewritten, and the items of each embedded package.
void collect_unrewritable(ZipArchive& archive, int depth, const std::string& prefix,
                          Unrewritable& found, std::vector<HiddenMetadataItem>& package_items) {
  const Embedded embedded = find_embedded(OfficePackage::read(archive));
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    const std::string path = prefix + std::string(file_name(name));
    if (embedded.refused.contains(name)) {
      found.refused.push_back(path);
      continue;
    }
    const auto it = embedded.objects.find(name);
    if (it == embedded.objects.end()) continue;
    const EmbeddedKind kind = it->second;
    if (kind == EmbeddedKind::kOther) {
      add_other(archive, i, depth, path, found, package_items);
      continue;
    }
    if (depth + 1 > kMaxEmbeddingDepth) {
      found.refused.push_back(path);
      continue;
    }
    const std::function<Result<int>(ZipArchive&)> inspect = [&](ZipArchive& inner) -> Result<int> {
      append_package_items(kind == EmbeddedKind::kWordDocument ? inspect_docx_metadata(inner)
                                                               : inspect_xlsx_metadata(inner),
                           path, package_items);
      collect_unrewritable(inner, depth + 1, path + " → ", found, package_items);
      return 0;
    };
    // A package that cannot be opened cannot be rewritten either: the export refuses it.
    if (!with_nested(archive, i, depth + 1, inspect)) found.refused.push_back(path);
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += "、";
    out += n;
  }
  return out;
}

}  // namespace

std::vector<HiddenMetadataItem> inspect_embedded(ZipArchive& archive, int depth) {
  Unrewritable found;
  std::vector<HiddenMetadataItem> package_items;
  collect_unrewritable(archive, depth, "", found, package_items);
  std::vector<HiddenMetadataItem> items;
  if (!found.refused.empty()) {
    items.push_back({"embedded_refused", "无法处理的嵌入文档",
                     message("无法处理的嵌入文档 {} 个（{}），此文档将无法导出",
                             found.refused.size(), joined(found.refused)),
                     MetadataHandling::unrewritable});
  }
  if (!found.objects.empty()) {
    items.push_back(
        {"embedded_objects", "无法脱敏的嵌入对象",
         message("无法脱敏的嵌入对象 {} 个（{}），不含已脱敏原文时原样导出，否则拒绝导出",
                 found.objects.size(), joined(found.objects)),
         MetadataHandling::unrewritable});
  }
  if (!found.packages.empty()) {
    items.push_back({"embedded_packages", "无法脱敏的嵌入文件",
                     message("无法脱敏的嵌入文件 {} 个（{}），其内容中的已脱敏原文导出时逐处替换，"
                             "无法替换时拒绝导出",
                             found.packages.size(), joined(found.packages)),
                     MetadataHandling::unrewritable});
  }
  for (auto& item : package_items) items.push_back(std::move(item));
  return items;
}

}  // namespace qr
