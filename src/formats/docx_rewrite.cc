#include "formats/docx_rewrite.h"

#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/archive_rewrite.h"
#include "formats/docx_text.h"
#include "formats/metadata_scrub.h"
#include "formats/office_package.h"
#include "formats/run_replace.h"
#include "formats/word_parts.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

// A piece of the stretch with the position of the event it came from.
struct Piece {
  std::size_t position;  // the `t` start tag of a run, or the tab/br/cr element
  RunPiece piece;
};

std::vector<Piece> collect_pieces(const std::vector<XmlEvent>& items) {
  std::vector<Piece> pieces;
  std::optional<Piece> run;
  // Tab-stop definitions (`tab` inside `tabs`) are not tab characters; reading skips them too.
  int tabs_depth = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const XmlEvent& e = items[i];
    if (is_local(e, XmlEventKind::kStart, "t")) {
      run = Piece{i, {}};
    } else if (e.kind == XmlEventKind::kText && run) {
      // A piece with an unknown entity adds nothing; the run is still written back as read.
      if (auto text = xml_unescape(e.raw)) run->piece.text += *text;
    } else if (is_local(e, XmlEventKind::kEnd, "t")) {
      if (run) pieces.push_back(std::move(*run));
      run.reset();
    } else if (is_local(e, XmlEventKind::kStart, "tabs")) {
      ++tabs_depth;
    } else if (is_local(e, XmlEventKind::kEnd, "tabs")) {
      if (tabs_depth > 0) --tabs_depth;
    } else if (e.kind == XmlEventKind::kEmpty) {
      const std::string_view local = xml_local_name(e.name);
      if (local == "tab" && tabs_depth == 0) {
        pieces.push_back({i, {"\t", true}});
      } else if (local == "br" || local == "cr") {
        pieces.push_back({i, {"\n", true}});
      }
    }
  }
  return pieces;
}

// The places of a Word part rewritten with the scrub flag.
XmlPlaces word_part_places(const Replacer& replacer) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn blank = [](std::string_view) { return std::string(); };
  XmlPlaces p;
  p.attributes = {
      {"", "author", blank},       {"", "initials", blank},           {"docPr", "title", replace},
      {"docPr", "descr", replace}, {"docPr", "name", replace},        {"cNvPr", "title", replace},
      {"cNvPr", "descr", replace}, {"cNvPr", "name", replace},        {"tag", "val", replace},
      {"alias", "val", replace},   {"hyperlink", "tooltip", replace},
  };
  p.texts = {{"delText", replace}, {"instrText", replace}};
  return p;
}

}  // namespace

void flush_paragraph(const std::vector<XmlEvent>& items, const Replacer& replacer,
                     XmlPlaceWriter* places, std::string& out) {
  const std::vector<Piece> pieces = collect_pieces(items);
  std::vector<RunChange> changed;
  if (!pieces.empty()) {
    std::vector<RunPiece> group;
    group.reserve(pieces.size());
    for (const Piece& p : pieces) group.push_back(p.piece);
    if (auto replaced = compute_run_preserving_replacements(group, replacer)) {
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::string& now = (*replaced)[k];
        if (now == pieces[k].piece.text) continue;
        const bool remove = pieces[k].piece.fixed;
        changed.push_back({pieces[k].position, remove ? std::string() : std::move(now), remove});
      }
    }
  }
  ChangedRunWriter writer(std::move(changed), places);
  for (std::size_t i = 0; i < items.size(); ++i) writer.write(out, items[i], i);
}

Result<std::string> transform_word_xml(std::string_view xml, const Replacer& replacer,
                                       const XmlPlaces* places) {
  XmlReader reader(xml);
  std::optional<XmlPlaceWriter> place_writer;
  if (places && !places->empty()) place_writer.emplace(*places);
  XmlPlaceWriter* pw = place_writer ? &*place_writer : nullptr;
  std::string out;
  out.reserve(xml.size() + xml.size() / 8);
  // The events of each open paragraph since its start or its last nested paragraph, innermost
  // last. A nested paragraph (a text box) ends its container's stretch, so the stretch is
  // written when the nested one starts: every event is written once, in document order, however
  // deep the nesting.
  std::vector<std::vector<XmlEvent>> open;
  const auto flush_back = [&] {
    flush_paragraph(open.back(), replacer, pw, out);
    std::vector<XmlEvent>().swap(open.back());
  };
  while (true) {
    auto event = reader.next();
    if (!event) return Err(message("解析 DOCX XML 失败: {}", event.error()));
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    if (is_local(e, XmlEventKind::kStart, "p")) {
      if (!open.empty()) flush_back();
      open.emplace_back().push_back(e);
      continue;
    }
    if (open.empty()) {
      if (pw) {
        pw->write(out, e);
      } else {
        out += e.raw;
      }
      continue;
    }
    open.back().push_back(e);
    if (!is_local(e, XmlEventKind::kEnd, "p")) continue;
    flush_back();
    open.pop_back();
  }
  // Paragraphs left open at the end of the part are written as they stand, outermost first.
  for (const auto& paragraph : open) flush_paragraph(paragraph, replacer, pw, out);
  if (!is_valid_utf8(out)) return Err(message("DOCX UTF-8 编码失败: {}", kNotUtf8Cause));
  return out;
}

Status transform_docx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub) {
  XmlPlaces places;
  if (scrub) places = word_part_places(replacer);
  const auto rewrite_word = [&](std::string_view text) {
    return transform_word_xml(text, replacer, &places);
  };
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn blank = [](std::string_view) { return std::string(); };
  const XmlPlaces rels = external_link_places(replace);
  const XmlPlaces custom = custom_property_places(replace);
  const XmlPlaces people{{{"", "author", blank}, {"presenceInfo", "userId", blank}}, {}};
  const auto places_of = [](const XmlPlaces& p) -> PartRewriter {
    return [&p](std::string_view text) {
      return rewrite_xml_places(text, p, "解析 DOCX XML 失败: {}");
    };
  };
  const RoutePlanner plan = [&](ZipArchive& source) -> Result<EntryRoute> {
    const OfficePackage package = OfficePackage::read(source);
    auto parts = find_word_parts(package);
    if (!parts) return Err(message("读取源 DOCX 失败: {}", parts.error()));
    return EntryRoute([&, parts = std::move(*parts), props = find_property_parts(package)](
                          const std::string& name) -> PartRewriter {
      if (const WordPartKind* kind = parts.kind_of(name)) {
        const bool scrub_only = *kind == WordPartKind::kComments ||
                                *kind == WordPartKind::kFootnotes ||
                                *kind == WordPartKind::kEndnotes;
        if (!scrub_only || scrub) return rewrite_word;
        return {};
      }
      if (!scrub) return {};
      switch (property_part_of(props, name)) {
        case PropertyPart::kApp:
          return scrub_app_properties_xml;
        case PropertyPart::kCore:
          return scrub_core_properties_xml;
        case PropertyPart::kCustom:
          return places_of(custom);
        case PropertyPart::kNone:
          break;
      }
      if (name.ends_with(".rels")) return places_of(rels);
      if (name == "word/people.xml") return places_of(people);
      return {};
    });
  };
  return rewrite_archive(source_path, output_path,
                         {"打开源 DOCX 失败: {}", "解压源 DOCX 失败: {}", "创建目标 DOCX 失败: {}"},
                         plan);
}

}  // namespace qr
