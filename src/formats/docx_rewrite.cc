#include "formats/docx_rewrite.h"

#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/archive_rewrite.h"
#include "formats/docx_text.h"
#include "formats/metadata_scrub.h"
#include "formats/run_replace.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

struct Run {
  std::size_t position;  // index of the opening `t` tag in the paragraph's items
  std::string text;
};

bool is_group_separator(const XmlEvent& e) {
  if (e.kind != XmlEventKind::kEmpty) return false;
  const std::string_view local = xml_local_name(e.name);
  return local == "tab" || local == "br" || local == "cr";
}

std::vector<std::vector<Run>> collect_run_groups(const std::vector<ParagraphItem>& items) {
  std::vector<std::vector<Run>> groups;
  std::vector<Run> group;
  std::optional<Run> run;
  const auto close_group = [&] {
    if (!group.empty()) groups.push_back(std::move(group));
    group.clear();
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* e = std::get_if<XmlEvent>(&items[i]);
    if (!e) {
      close_group();
      continue;
    }
    if (is_local(*e, XmlEventKind::kStart, "t")) {
      run = Run{i, {}};
    } else if (e->kind == XmlEventKind::kText && run) {
      // A piece with an unknown entity adds nothing; the run is still written back as read.
      if (auto text = xml_unescape(e->raw)) run->text += *text;
    } else if (is_local(*e, XmlEventKind::kEnd, "t")) {
      if (run) group.push_back(std::move(*run));
      run.reset();
    } else if (is_group_separator(*e)) {
      close_group();
    }
  }
  close_group();
  return groups;
}

}  // namespace

Status flush_paragraph(const std::vector<ParagraphItem>& items, const Replacer& replacer,
                       std::string& out) {
  // Position of each changed run's opening tag, with its new text, in document order.
  std::vector<std::pair<std::size_t, std::string>> changed;
  for (const auto& group : collect_run_groups(items)) {
    std::vector<std::string> texts;
    texts.reserve(group.size());
    for (const auto& run : group) texts.push_back(run.text);
    auto replaced = compute_run_preserving_replacements(texts, replacer);
    if (!replaced) continue;
    for (std::size_t k = 0; k < group.size(); ++k) {
      if ((*replaced)[k] != group[k].text) {
        changed.emplace_back(group[k].position, std::move((*replaced)[k]));
      }
    }
  }

  ChangedRunWriter writer(std::move(changed));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const auto* raw = std::get_if<std::string>(&items[i])) {
      out += *raw;
      continue;
    }
    writer.write(out, std::get<XmlEvent>(items[i]), i);
  }
  return Ok();
}

Result<std::string> transform_word_xml(std::string_view xml, const Replacer& replacer) {
  XmlReader reader(xml);
  std::string out;
  out.reserve(xml.size() + xml.size() / 8);
  std::vector<std::vector<ParagraphItem>> open;  // innermost last
  while (true) {
    auto event = reader.next();
    if (!event) return Err(message("解析 DOCX XML 失败: {}", event.error()));
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    if (is_local(e, XmlEventKind::kStart, "p")) {
      open.emplace_back().push_back(e);
      continue;
    }
    if (open.empty()) {
      out += e.raw;
      continue;
    }
    open.back().push_back(e);
    if (!is_local(e, XmlEventKind::kEnd, "p")) continue;
    std::vector<ParagraphItem> paragraph = std::move(open.back());
    open.pop_back();
    if (open.empty()) {
      QR_TRY(flush_paragraph(paragraph, replacer, out));
    } else {
      std::string nested;
      QR_TRY(flush_paragraph(paragraph, replacer, nested));
      open.back().emplace_back(std::move(nested));
    }
  }
  // Paragraphs left open at the end of the part are written as they stand, outermost first.
  for (const auto& paragraph : open) QR_TRY(flush_paragraph(paragraph, replacer, out));
  if (!is_valid_utf8(out)) return Err(message("DOCX UTF-8 编码失败: {}", kNotUtf8Cause));
  return out;
}

Status transform_docx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub) {
  const auto rewrite_word = [&replacer](std::string_view text) {
    return transform_word_xml(text, replacer);
  };
  const EntryRoute route = [&](const std::string& name) -> PartRewriter {
    if (is_word_xml_part(name)) {
      const bool scrub_only = name == "word/comments.xml" || name == "word/footnotes.xml" ||
                              name == "word/endnotes.xml";
      if (!scrub_only || scrub) return rewrite_word;
      return {};
    }
    if (scrub && name == "docProps/app.xml") return scrub_app_properties_xml;
    if (scrub && name == "docProps/core.xml") return scrub_core_properties_xml;
    return {};
  };
  return rewrite_archive(source_path, output_path,
                         {"打开源 DOCX 失败: {}", "解压源 DOCX 失败: {}", "创建目标 DOCX 失败: {}"},
                         route);
}

}  // namespace qr
