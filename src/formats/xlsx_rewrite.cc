#include "formats/xlsx_rewrite.h"

#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/archive_rewrite.h"
#include "formats/metadata_scrub.h"
#include "formats/run_replace.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

bool is_container(std::string_view local) { return local == "si" || local == "is"; }

}  // namespace

Status flush_xlsx_container(const std::vector<XmlEvent>& container, const Replacer& replacer,
                            std::string& out) {
  std::vector<std::size_t> positions;
  std::vector<std::string> texts;
  std::optional<std::string> run;
  std::size_t run_position = 0;
  for (std::size_t i = 0; i < container.size(); ++i) {
    const XmlEvent& e = container[i];
    if (is_local(e, XmlEventKind::kStart, "t")) {
      run.emplace();
      run_position = i;
    } else if (e.kind == XmlEventKind::kText && run) {
      // A piece with an unknown entity adds nothing; the run is still written back as read.
      if (auto text = xml_unescape(e.raw)) *run += *text;
    } else if (is_local(e, XmlEventKind::kEnd, "t") && run) {
      positions.push_back(run_position);
      texts.push_back(std::move(*run));
      run.reset();
    }
  }

  auto replaced = compute_run_preserving_replacements(texts, replacer);
  if (!replaced) {
    for (const XmlEvent& e : container) out += e.raw;
    return Ok();
  }
  std::vector<RunChange> changed;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if ((*replaced)[k] != texts[k]) changed.push_back({positions[k], std::move((*replaced)[k])});
  }

  ChangedRunWriter writer(std::move(changed));
  for (std::size_t i = 0; i < container.size(); ++i) writer.write(out, container[i], i);
  return Ok();
}

Result<std::string> transform_xlsx_xml(std::string_view xml, const Replacer& replacer) {
  XmlReader reader(xml);
  std::string out;
  out.reserve(xml.size() + xml.size() / 8);
  std::vector<XmlEvent> container;
  std::string_view container_local;
  bool in_text = false;
  while (true) {
    auto event = reader.next();
    if (!event) return Err(message("解析 XLSX XML 失败: {}", event.error()));
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    if (!container.empty()) {
      container.push_back(e);
      if (e.kind == XmlEventKind::kEnd && xml_local_name(e.name) == container_local) {
        QR_TRY(flush_xlsx_container(container, replacer, out));
        container.clear();
      }
      continue;
    }
    if (e.kind == XmlEventKind::kStart && is_container(xml_local_name(e.name))) {
      container_local = xml_local_name(e.name);
      container.push_back(e);
      continue;
    }
    if (is_local(e, XmlEventKind::kStart, "t")) {
      in_text = true;
    } else if (is_local(e, XmlEventKind::kEnd, "t")) {
      in_text = false;
    } else if (e.kind == XmlEventKind::kText && in_text) {
      // Text outside every string (cell comments): each piece on its own, always written anew.
      auto text = xml_unescape(e.raw);
      if (!text) return Err(std::move(text).error());
      append_escaped_xml_text(out, replacer(*text));
      continue;
    }
    out += e.raw;
  }
  if (!container.empty()) QR_TRY(flush_xlsx_container(container, replacer, out));
  if (!is_valid_utf8(out)) return Err(message("XLSX UTF-8 编码失败: {}", kNotUtf8Cause));
  return out;
}

Status transform_xlsx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub) {
  const auto rewrite = [&replacer](std::string_view text) {
    return transform_xlsx_xml(text, replacer);
  };
  const EntryRoute route = [&](const std::string& name) -> PartRewriter {
    if (name == "xl/sharedStrings.xml") return rewrite;
    if (name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml")) return rewrite;
    if (name.starts_with("xl/comments") && name.ends_with(".xml")) {
      return scrub ? PartRewriter(rewrite) : PartRewriter();
    }
    if (scrub && name == "docProps/app.xml") return scrub_app_properties_xml;
    if (scrub && name == "docProps/core.xml") return scrub_core_properties_xml;
    return {};
  };
  return rewrite_archive(source_path, output_path,
                         {"打开源 XLSX 失败: {}", "解压源 XLSX 失败: {}", "创建目标 XLSX 失败: {}"},
                         route);
}

}  // namespace qr
