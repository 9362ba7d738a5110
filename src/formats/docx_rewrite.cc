#include "formats/docx_rewrite.h"

#include <map>
#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/archive_rewrite.h"
#include "formats/docx_text.h"
#include "formats/drawing_rewrite.h"
#include "formats/drawing_text.h"
#include "formats/embedded_packages.h"
#include "formats/metadata_scrub.h"
#include "formats/office_package.h"
#include "formats/run_replace.h"
#include "formats/word_parts.h"
#include "formats/xlsx_formula.h"
#include "formats/xlsx_names.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

// A piece of the stretch with the position of the event it came from.
struct Piece {
  std::size_t position;  // the `t` start tag of a run, or the tab/br/cr element
  RunPiece piece;
  // A break written as a start tag (DrawingML's a:br holds its run properties) cannot be left
  // out on its own: its end tag would be left behind.
  bool removable = true;
};

// The pieces of a stretch. A run text with a reference that cannot be resolved (an entity the
// part never declared, or one its DTD declares) fails: its text cannot be matched, and writing
// it back would hand on whatever it stands for.
Result<std::vector<Piece>> collect_pieces(const std::vector<XmlEvent>& items) {
  std::vector<Piece> pieces;
  std::optional<Piece> run;
  // Tab-stop definitions (`tab` inside `tabs`) are not tab characters; reading skips them too.
  int tabs_depth = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const XmlEvent& e = items[i];
    if (is_local(e, XmlEventKind::kStart, "t")) {
      run = Piece{i, {}};
    } else if (e.kind == XmlEventKind::kText && run) {
      auto text = xml_unescape(e.raw);
      if (!text) return Err(message("XML 解码失败: {}", text.error()));
      run->piece.text += *text;
    } else if (is_local(e, XmlEventKind::kEnd, "t")) {
      if (run) pieces.push_back(std::move(*run));
      run.reset();
    } else if (is_local(e, XmlEventKind::kStart, "tabs") ||
               is_local(e, XmlEventKind::kStart, "tabLst")) {
      ++tabs_depth;
    } else if (is_local(e, XmlEventKind::kEnd, "tabs") ||
               is_local(e, XmlEventKind::kEnd, "tabLst")) {
      if (tabs_depth > 0) --tabs_depth;
    } else if (is_local(e, XmlEventKind::kStart, "br")) {
      pieces.push_back({i, {"\n", true}, false});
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

}  // namespace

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

Status flush_paragraph(const std::vector<XmlEvent>& items, const Replacer& replacer,
                       XmlPlaceWriter* places, std::string& out) {
  QR_ASSIGN_OR_RETURN(const std::vector<Piece> pieces, collect_pieces(items));
  std::vector<RunChange> changed;
  if (!pieces.empty()) {
    std::vector<RunPiece> group;
    group.reserve(pieces.size());
    for (const Piece& p : pieces) group.push_back(p.piece);
    if (auto replaced = compute_run_preserving_replacements(group, replacer)) {
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::string& now = (*replaced)[k];
        if (now == pieces[k].piece.text) continue;
        if (!pieces[k].removable) continue;  // a break kept inside a replaced stretch
        const bool remove = pieces[k].piece.fixed;
        changed.push_back({pieces[k].position, remove ? std::string() : std::move(now), remove});
      }
    }
  }
  ChangedRunWriter writer(std::move(changed), places);
  for (std::size_t i = 0; i < items.size(); ++i) writer.write(out, items[i], i);
  return Ok();
}

namespace {

// Writes an event outside every paragraph: the text right after the start tag of an element
// with a value rewrite goes through it (a reference that cannot be resolved fails, as in a run);
// everything else through the places or as read.
class OutsideWriter {
 public:
  OutsideWriter(const ParagraphPartOptions& options, XmlPlaceWriter* places)
      : options_(options), places_(places) {}

  Status write(std::string& out, const XmlEvent& e) {
    const ValueFn* armed = armed_;
    armed_ = nullptr;
    if (e.kind == XmlEventKind::kStart && options_.value_fn) {
      armed_ = options_.value_fn(xml_local_name(e.name));
    }
    if (armed && e.kind == XmlEventKind::kText) {
      auto old = xml_unescape(e.raw);
      if (!old) return Err(message("XML 解码失败: {}", old.error()));
      const std::string now = (*armed)(*old);
      if (now != *old) {
        append_escaped_xml_text(out, now);
        return Ok();
      }
    }
    if (places_) {
      places_->write(out, e);
    } else {
      out += e.raw;
    }
    return Ok();
  }

 private:
  const ParagraphPartOptions& options_;
  XmlPlaceWriter* places_;
  const ValueFn* armed_ = nullptr;
};

}  // namespace

Result<std::string> transform_paragraph_xml(std::string_view xml, const Replacer& replacer,
                                            const ParagraphPartOptions& options) {
  XmlReader reader(xml, XmlTags::kForRewrite);
  std::optional<XmlPlaceWriter> place_writer;
  if (options.places && !options.places->empty()) place_writer.emplace(*options.places);
  XmlPlaceWriter* pw = place_writer ? &*place_writer : nullptr;
  OutsideWriter outside(options, pw);
  std::string out;
  out.reserve(xml.size() + xml.size() / 8);
  // The events of each open paragraph since its start or its last nested paragraph, innermost
  // last. A nested paragraph (a text box) ends its container's stretch, so the stretch is
  // written when the nested one starts: every event is written once, in document order, however
  // deep the nesting.
  std::vector<std::vector<XmlEvent>> open;
  const auto flush_back = [&]() -> Status {
    QR_TRY(flush_paragraph(open.back(), replacer, pw, out));
    std::vector<XmlEvent>().swap(open.back());
    return Ok();
  };
  while (true) {
    auto event = reader.next();
    if (!event) return Err(message(options.parse_error, event.error()));
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    if (is_local(e, XmlEventKind::kStart, "p")) {
      if (!open.empty()) QR_TRY(flush_back());
      open.emplace_back().push_back(e);
      continue;
    }
    if (open.empty()) {
      QR_TRY(outside.write(out, e));
      continue;
    }
    open.back().push_back(e);
    if (!is_local(e, XmlEventKind::kEnd, "p")) continue;
    QR_TRY(flush_back());
    open.pop_back();
  }
  // Paragraphs left open at the end of the part are written as they stand, outermost first.
  for (const auto& paragraph : open) QR_TRY(flush_paragraph(paragraph, replacer, pw, out));
  if (!is_valid_utf8(out)) return Err(message(options.utf8_error, kNotUtf8Cause));
  return out;
}

Result<std::string> transform_word_xml(std::string_view xml, const Replacer& replacer,
                                       const XmlPlaces* places) {
  ParagraphPartOptions options;
  options.places = places;
  return transform_paragraph_xml(xml, replacer, options);
}

Result<std::string> rewrite_docx_entries(ZipArchive& source, const Replacer& replacer, bool scrub,
                                         int depth, const EntryCheck* check) {
  XmlPlaces places;
  if (scrub) places = word_part_places(replacer);
  // Comments, footnotes and endnotes are text the preview showed redacted: their bodies are
  // rewritten whatever the flag, which only decides about their authors.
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
  const OfficePackage package = OfficePackage::read(source);
  auto parts = find_word_parts(package);
  if (!parts) return Err(message("读取源 DOCX 失败: {}", parts.error()));
  const PropertyParts props = find_property_parts(package);
  const DrawingTextParts drawings = find_drawing_text_parts(package);
  const EmbeddedObjects embedded = find_embedded_objects(package);
  // A chart's formulas refer to the sheets of the workbook embedded beside it, which a scrubbing
  // rewrite may rename: they follow the names that workbook's own rewrite will give.
  std::map<std::string, WorkbookRenames, std::less<>> chart_renames;
  if (scrub) {
    for (const std::string& part : drawings) {
      for (const std::string& data : package.related(part, "package")) {
        chart_renames[part] = embedded_workbook_renames(source, data, replacer, depth);
      }
    }
  }
  const WorkbookRenames no_renames;
  const auto rewrite_drawing = [&](const std::string& name) -> PartRewriter {
    auto found = chart_renames.find(name);
    const WorkbookRenames& renames = found == chart_renames.end() ? no_renames : found->second;
    return [&replacer, &renames, scrub](std::string_view text) {
      const ValueFn formula = [&](std::string_view f) {
        return rewrite_formula(f, &replacer, renames);
      };
      return transform_drawing_xml(text, replacer, {formula, scrub});
    };
  };
  const EntryRoute route = [&](const std::string& name) -> PartRewriter {
    if (parts->kind_of(name)) return rewrite_word;
    if (drawings.contains(name)) return rewrite_drawing(name);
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
    if (parts->is_people(name)) return places_of(people);
    return {};
  };
  return rewrite_entries(source, route, embedded_package_route(embedded, replacer, scrub, depth),
                         nullptr, check);
}

const ArchiveRewriteTexts kDocxArchiveTexts = {"打开源 DOCX 失败: {}", "解压源 DOCX 失败: {}",
                                               "创建目标 DOCX 失败: {}"};

Status transform_docx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub) {
  return rewrite_archive_file(source_path, output_path, kDocxArchiveTexts, [&](ZipArchive& source) {
    return rewrite_docx_entries(source, replacer, scrub, 0);
  });
}

}  // namespace qr
