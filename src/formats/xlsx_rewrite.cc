#include "formats/xlsx_rewrite.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/archive_rewrite.h"
#include "formats/drawing_rewrite.h"
#include "formats/drawing_text.h"
#include "formats/embedded_packages.h"
#include "formats/metadata_scrub.h"
#include "formats/office_package.h"
#include "formats/run_replace.h"
#include "formats/workbook_parts.h"
#include "formats/xlsx_places.h"
#include "formats/xml_writer.h"
#include "formats/zip_archive.h"

namespace qr {
namespace {

bool is_container(std::string_view local, bool comment_text) {
  return local == "si" || local == "is" || (comment_text && local == "text");
}

// Whether a cell start tag marks a text formula (t="str"), whose cached value is text.
bool is_text_formula_cell(const XmlEvent& e) {
  if (!is_local(e, XmlEventKind::kStart, "c")) return false;
  XmlAttributes attrs(e.body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    if (xml_local_name(a.name) == "t") return a.raw_value == "str";
  }
  return false;
}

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
      // A piece with an entity the workbook never declared counts as its literal text, as
      // reading takes it, so what the user saw is what is matched.
      *run += xml_value_text(e.raw);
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

Result<std::string> transform_xlsx_xml(std::string_view xml, const Replacer& replacer,
                                       const XlsxPartOptions& options) {
  XmlReader reader(xml);
  std::optional<XmlPlaceWriter> places;
  if (options.places && !options.places->empty()) places.emplace(*options.places);
  std::string out;
  out.reserve(xml.size() + xml.size() / 8);
  std::vector<XmlEvent> container;
  std::string_view container_local;
  bool in_text = false;
  bool text_cell = false;     // inside a cell with a text formula
  bool cached_value = false;  // right after the start of that cell's `v`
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
    if (e.kind == XmlEventKind::kStart &&
        is_container(xml_local_name(e.name), options.comment_text)) {
      container_local = xml_local_name(e.name);
      container.push_back(e);
      continue;
    }
    const bool at_cached_value = cached_value;
    cached_value = false;
    if (options.cached_text) {
      if (is_local(e, XmlEventKind::kStart, "c")) text_cell = is_text_formula_cell(e);
      if (is_local(e, XmlEventKind::kEnd, "c")) text_cell = false;
      if (text_cell && is_local(e, XmlEventKind::kStart, "v")) cached_value = true;
    }
    if (is_local(e, XmlEventKind::kStart, "t")) {
      in_text = true;
    } else if (is_local(e, XmlEventKind::kEnd, "t")) {
      in_text = false;
    } else if (e.kind == XmlEventKind::kText && in_text) {
      // Text outside every string: each piece on its own, always written anew.
      auto text = xml_unescape(e.raw);
      if (!text) return Err(std::move(text).error());
      append_escaped_xml_text(out, replacer(*text));
      continue;
    } else if (e.kind == XmlEventKind::kText && at_cached_value) {
      append_escaped_xml_text(out, replacer(xml_value_text(e.raw)));
      continue;
    }
    if (places) {
      places->write(out, e);
    } else {
      out += e.raw;
    }
  }
  if (!container.empty()) QR_TRY(flush_xlsx_container(container, replacer, out));
  if (!is_valid_utf8(out)) return Err(message("XLSX UTF-8 编码失败: {}", kNotUtf8Cause));
  return out;
}

namespace {

// The renames of sheets and defined names, planned from the workbook part before any part is
// written (a worksheet may come first in the archive). No plan when the part cannot be read.
WorkbookRenames plan_renames(ZipArchive& archive, const std::string& workbook,
                             const Replacer& replacer) {
  auto index = archive.find(workbook);
  if (!index || !archive.check_openable(*index)) return {};
  auto text = archive.read_text(*index);
  if (!text) return {};
  return plan_workbook_renames(*text, replacer);
}

// Everything a workbook's route needs, planned once from the open source.
struct XlsxPlan {
  WorkbookParts parts;
  PropertyParts props;
  WorkbookRenames renames;
  XmlPlaces sheet_places, book, comments, charts, app, rels, custom, threaded;
  DrawingRewriteOptions drawing;  // charts' formulas follow the renamed sheets
};

std::shared_ptr<const XlsxPlan> make_plan(ZipArchive& source, WorkbookParts parts,
                                          const PropertyParts& props, const Replacer& replacer,
                                          bool scrub) {
  auto plan = std::make_shared<XlsxPlan>();
  plan->parts = std::move(parts);
  plan->props = props;
  if (scrub) plan->renames = plan_renames(source, plan->parts.workbook, replacer);
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  plan->sheet_places = worksheet_places(replacer, plan->renames);
  plan->book = workbook_places(replacer, plan->renames);
  plan->comments = comment_places();
  plan->charts = chart_places(replacer, plan->renames);
  plan->app = app_properties_places(replacer, plan->renames);
  plan->rels = external_link_places(replace);
  plan->custom = custom_property_places(replace);
  plan->threaded = {{}, {{"text", replace}}};
  plan->drawing = {[&replacer, renames = &plan->renames](std::string_view v) {
                     return rewrite_formula(v, replacer, *renames);
                   },
                   scrub};
  return plan;
}

PartRewriter places_of(const XmlPlaces& p) {
  return
      [&p](std::string_view text) { return rewrite_xml_places(text, p, "解析 XLSX XML 失败: {}"); };
}

// The rewriter of a property part when scrubbing, or none.
PartRewriter property_route(const XlsxPlan& plan, const std::string& name) {
  switch (property_part_of(plan.props, name)) {
    case PropertyPart::kApp:
      return [&plan](std::string_view text) -> Result<std::string> {
        auto blanked = scrub_app_properties_xml(text);
        if (!blanked) return blanked;
        return rewrite_xml_places(*blanked, plan.app, "解析 docProps/app.xml 失败: {}");
      };
    case PropertyPart::kCore:
      return scrub_core_properties_xml;
    case PropertyPart::kCustom:
      return places_of(plan.custom);
    case PropertyPart::kNone:
      break;
  }
  return {};
}

}  // namespace

Result<std::string> rewrite_xlsx_entries(ZipArchive& source, const Replacer& replacer, bool scrub,
                                         int depth) {
  const auto with = [&replacer](XlsxPartOptions options) -> PartRewriter {
    return [&replacer, options](std::string_view text) {
      return transform_xlsx_xml(text, replacer, options);
    };
  };
  const OfficePackage package = OfficePackage::read(source);
  auto parts = find_workbook_parts(package);
  if (!parts) return Err(message("读取源 XLSX 失败: {}", parts.error()));
  auto plan = make_plan(source, std::move(*parts), find_property_parts(package), replacer, scrub);
  const DrawingTextParts drawings = find_drawing_text_parts(package);
  const EmbeddedObjects embedded = find_embedded_objects(package);
  const PartRewriter drawing = [&](std::string_view text) {
    return transform_drawing_xml(text, replacer, plan->drawing);
  };
  const EntryRoute route = [&](const std::string& name) -> PartRewriter {
    const XlsxPartOptions strings_only;
    const auto kind = plan->parts.kind_of(name);
    if (kind == WorkbookPartKind::kSharedStrings) return with(strings_only);
    if (kind == WorkbookPartKind::kWorksheet) {
      return scrub ? with({&plan->sheet_places, false, true}) : with(strings_only);
    }
    // Comment text and charts were shown redacted: they are rewritten whatever the flag, which
    // decides only about the comments' authors.
    if (kind == WorkbookPartKind::kComments) {
      return scrub ? with({&plan->comments, true, false}) : with({nullptr, true, false});
    }
    if (kind == WorkbookPartKind::kThreadedComments) return places_of(plan->threaded);
    if (kind == WorkbookPartKind::kChart || drawings.contains(name)) return drawing;
    if (!scrub) return {};
    if (auto props = property_route(*plan, name)) return props;
    if (name.ends_with(".rels")) return places_of(plan->rels);
    if (!kind) return {};
    switch (*kind) {
      case WorkbookPartKind::kWorkbook:
        return places_of(plan->book);
      case WorkbookPartKind::kPivotCache:
        return places_of(plan->charts);
      case WorkbookPartKind::kPersons:
        return places_of(plan->comments);
      default:
        return {};
    }
  };
  return rewrite_entries(source, route, embedded_package_route(embedded, replacer, scrub, depth));
}

Status transform_xlsx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub) {
  return rewrite_archive_file(
      source_path, output_path,
      {"打开源 XLSX 失败: {}", "解压源 XLSX 失败: {}", "创建目标 XLSX 失败: {}"},
      [&](ZipArchive& source) { return rewrite_xlsx_entries(source, replacer, scrub, 0); });
}

}  // namespace qr
