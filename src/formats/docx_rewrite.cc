#include "formats/docx_rewrite.h"

#include <map>
#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/alt_chunks.h"
#include "formats/archive_rewrite.h"
#include "formats/custom_xml.h"
#include "formats/docx_text.h"
#include "formats/drawing_rewrite.h"
#include "formats/drawing_text.h"
#include "formats/embedded_packages.h"
#include "formats/metadata_scrub.h"
#include "formats/office_package.h"
#include "formats/part_text.h"
#include "formats/run_replace.h"
#include "formats/vml_drawings.h"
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

// The places of a Word part outside its runs that hold content whatever the flag: field codes (a
// field updated in Word shows what its code says, a merge field's company or a link's address),
// the text of a WordArt or watermark, what a reader is shown of a link (its tooltip) and of a
// content control (its title), and the namespaces a content control's binding maps, which the
// custom XML it is bound to repeats; each binding's path is noted in `bound`. A VML shape's
// o:gfxdata goes: it is a zip holding the shape and its text box again, which Word rebuilds from
// the shape, so it would keep the text the rewrite replaced in the shape.
XmlPlaces word_content_places(const Replacer& replacer, BoundProperties* bound) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn note_binding = [bound](std::string_view v) {
    bound->add(v);
    return std::string(v);
  };
  XmlPlaces p;
  p.attributes = {{"fldSimple", "instr", replace},
                  {"textpath", "string", replace},
                  {"hyperlink", "tooltip", replace},
                  {"hlinkClick", "tooltip", replace},
                  {"hlinkHover", "tooltip", replace},
                  {"alias", "val", replace},
                  {"dataBinding", "prefixMappings", replace},
                  {"dataBinding", "xpath", note_binding}};
  p.texts = {{"instrText", replace}};
  p.dropped = {"gfxdata"};
  return p;
}

XmlPlaces word_part_places(const Replacer& replacer, bool scrub, BoundProperties* bound) {
  XmlPlaces p = word_content_places(replacer, bound);
  if (!scrub) return p;
  const XmlPlaces more = word_scrub_places(replacer);
  p.attributes.insert(p.attributes.end(), more.attributes.begin(), more.attributes.end());
  p.texts.insert(p.texts.end(), more.texts.begin(), more.texts.end());
  return p;
}

// Comments, footnotes and endnotes are text the preview showed redacted: their bodies are
// rewritten whatever the flag, which only decides about their authors.
PartRewriter word_rewriter(const XmlPlaces& places, const Replacer& replacer) {
  return [&places, &replacer](std::string_view text) {
    return transform_word_xml(text, replacer, &places);
  };
}

// A glossary's building blocks are named (and described) in the gallery Word shows.
XmlPlaces glossary_places(const XmlPlaces& body, const Replacer& replacer) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  XmlPlaces p = body;
  p.attributes.push_back({"name", "val", replace});
  p.attributes.push_back({"description", "val", replace});
  return p;
}

}  // namespace

XmlPlaces word_scrub_places(const Replacer& replacer) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn blank = [](std::string_view) { return std::string(); };
  XmlPlaces p;
  p.attributes = {
      {"", "author", blank},       {"", "initials", blank},        {"docPr", "title", replace},
      {"docPr", "descr", replace}, {"docPr", "name", replace},     {"cNvPr", "title", replace},
      {"cNvPr", "descr", replace}, {"cNvPr", "name", replace},     {"tag", "val", replace},
      {"shape", "alt", replace},   {"imagedata", "title", replace}};
  p.texts = {{"delText", replace}};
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

namespace {

// Everything a Word document's route needs, planned once from the open source before any part is
// written: the Word parts are rewritten first, so the properties that content controls are bound
// to are known when the property parts are routed, whatever their order in the archive.
struct DocxPlan {
  WordParts parts;
  PropertyParts props;
  DrawingTextParts drawings;
  EmbeddedObjects embedded;
  AltChunks chunks;
  VmlParts vml;
  CustomXmlParts custom_xml;
  BoundProperties bound;
  // A chart's formulas refer to the sheets of the workbook embedded beside it, which a
  // scrubbing rewrite may rename: they follow the names that workbook's own rewrite will give.
  std::map<std::string, WorkbookRenames, std::less<>> chart_renames;
  PreparedEntries prepared;
  XmlPlaces body, glossary, rels, custom, people, core_bound, app_bound;
};

Status plan_docx(ZipArchive& source, const Replacer& replacer, bool scrub, int depth,
                 DocxPlan& plan) {
  const OfficePackage package = OfficePackage::read(source);
  auto parts = find_word_parts(package);
  if (!parts) return Err(message("读取源 DOCX 失败: {}", parts.error()));
  plan.parts = std::move(*parts);
  plan.props = find_property_parts(package);
  plan.drawings = find_drawing_text_parts(package);
  plan.embedded = find_embedded_objects(package);
  plan.chunks = find_alt_chunks(package);
  plan.vml = find_vml_parts(package);
  plan.custom_xml = find_custom_xml_parts(package);
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn blank = [](std::string_view) { return std::string(); };
  plan.body = word_part_places(replacer, scrub, &plan.bound);
  plan.glossary = glossary_places(plan.body, replacer);
  plan.rels = external_link_places(replace);
  plan.custom = custom_property_places(replace);
  plan.people = {{{"", "author", blank}, {"presenceInfo", "userId", blank}}, {}};
  PartSet body_parts;
  for (const auto& [name, kind] : plan.parts.text) body_parts.insert(name);
  QR_TRY(prepare_text_parts(source, body_parts, word_rewriter(plan.body, replacer), plan.prepared));
  QR_TRY(prepare_text_parts(source, plan.parts.glossary, word_rewriter(plan.glossary, replacer),
                            plan.prepared));
  plan.core_bound = bound_property_places(plan.bound.core, replace);
  plan.app_bound = bound_property_places(plan.bound.app, replace);
  QR_TRY(prepare_custom_xml(source, plan.custom_xml, replacer, plan.prepared));
  QR_TRY(prepare_text_parts(
      source, plan.vml,
      [&replacer, scrub](std::string_view text) -> Result<std::string> {
        return transform_vml(text, replacer, scrub);
      },
      plan.prepared));
  if (scrub) {
    for (const std::string& part : plan.drawings) {
      for (const std::string& data : package.related(part, "package")) {
        plan.chart_renames[part] = embedded_workbook_renames(source, data, replacer, depth);
      }
    }
  }
  return Ok();
}

PartRewriter places_rewriter(const XmlPlaces& p) {
  return
      [&p](std::string_view text) { return rewrite_xml_places(text, p, "解析 DOCX XML 失败: {}"); };
}

// A property part: blanked with the flag (`blank`, may be empty), and the values content
// controls show from it through the replacer, whatever the flag. None when neither applies.
PartRewriter property_rewriter(PartRewriter blank, const XmlPlaces& bound,
                               const char* parse_error) {
  if (!blank && bound.empty()) return {};
  return [blank = std::move(blank), &bound,
          parse_error](std::string_view text) -> Result<std::string> {
    std::string now(text);
    if (blank) {
      QR_ASSIGN_OR_RETURN(now, blank(text));
    }
    if (bound.empty()) return now;
    return rewrite_xml_places(now, bound, parse_error);
  };
}

PartRewriter docx_route(const DocxPlan& plan, const Replacer& replacer, bool scrub,
                        const std::string& name) {
  // The parts prepared ahead come here only when they cannot be read (the rewrite reports it).
  if (plan.parts.kind_of(name)) return word_rewriter(plan.body, replacer);
  if (plan.parts.glossary.contains(name)) return word_rewriter(plan.glossary, replacer);
  if (plan.drawings.contains(name)) {
    auto found = plan.chart_renames.find(name);
    static const WorkbookRenames kNoRenames;
    const WorkbookRenames& renames = found == plan.chart_renames.end() ? kNoRenames : found->second;
    return [&replacer, &renames, scrub](std::string_view text) {
      const ValueFn formula = [&](std::string_view f) {
        return rewrite_formula(f, &replacer, renames);
      };
      return transform_drawing_xml(text, replacer, {formula, scrub});
    };
  }
  switch (property_part_of(plan.props, name)) {
    case PropertyPart::kApp:
      return property_rewriter(scrub ? PartRewriter(scrub_app_properties_xml) : PartRewriter(),
                               plan.app_bound, "解析 docProps/app.xml 失败: {}");
    case PropertyPart::kCore:
      return property_rewriter(scrub ? PartRewriter(scrub_core_properties_xml) : PartRewriter(),
                               plan.core_bound, "解析 docProps/core.xml 失败: {}");
    case PropertyPart::kCustom:
      return scrub ? places_rewriter(plan.custom) : PartRewriter();
    case PropertyPart::kNone:
      break;
  }
  if (!scrub) return {};
  if (name.ends_with(".rels")) return places_rewriter(plan.rels);
  if (plan.parts.is_people(name)) return places_rewriter(plan.people);
  return {};
}

}  // namespace

Result<std::string> rewrite_docx_entries(ZipArchive& source, const Replacer& replacer, bool scrub,
                                         int depth, const DocxEntryCheck* check) {
  DocxPlan plan;
  QR_TRY(plan_docx(source, replacer, scrub, depth, plan));
  const EntryCheck entry_check = check ? (*check)(plan.bound) : EntryCheck();
  const EntryRoute route = [&](const std::string& name) {
    return docx_route(plan, replacer, scrub, name);
  };
  const PackageRoute chunks = alt_chunk_route(plan.chunks, replacer, scrub, depth);
  const PackageRoute embedded = embedded_package_route(plan.embedded, replacer, scrub, depth);
  const PackageRoute packages = [&](const std::string& name) {
    PackageRewriter rewrite = chunks(name);
    return rewrite ? rewrite : embedded(name);
  };
  return rewrite_entries(source, route, packages, &plan.prepared, check ? &entry_check : nullptr);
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
