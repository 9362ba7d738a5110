#include "formats/xlsx_rewrite.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/archive_rewrite.h"
#include "formats/custom_xml.h"
#include "formats/drawing_rewrite.h"
#include "formats/drawing_text.h"
#include "formats/embedded_packages.h"
#include "formats/metadata_scrub.h"
#include "formats/office_package.h"
#include "formats/part_text.h"
#include "formats/run_replace.h"
#include "formats/vml_drawings.h"
#include "formats/workbook_parts.h"
#include "formats/xlsx_caches.h"
#include "formats/xlsx_cells.h"
#include "formats/xlsx_formula.h"
#include "formats/xlsx_names.h"
#include "formats/xlsx_places.h"
#include "formats/xlsx_sheet_rewrite.h"
#include "formats/xml_writer.h"
#include "formats/zip_archive.h"

namespace qr {
namespace {

bool is_container(std::string_view local, bool comment_text) {
  return local == "si" || local == "is" || (comment_text && local == "text");
}

}  // namespace

Status flush_xlsx_container(const std::vector<XmlEvent>& container, const Replacer& replacer,
                            std::string& out, ContainerTexts* whole) {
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
  if (whole) {
    whole->changed = replaced.has_value();
    whole->before.clear();
    whole->after.clear();
    if (replaced) {
      for (const auto& t : texts) whole->before += t;
      for (const auto& t : *replaced) whole->after += t;
    }
  }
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
  XmlReader reader(xml, XmlTags::kForRewrite);
  std::optional<XmlPlaceWriter> places;
  if (options.places && !options.places->empty()) places.emplace(*options.places);
  std::string out;
  out.reserve(xml.size() + xml.size() / 8);
  std::vector<XmlEvent> container;
  std::string_view container_local;
  bool in_text = false;
  std::size_t shared_index = 0;  // the index of the next `si`
  ContainerTexts texts;
  while (true) {
    auto event = reader.next();
    if (!event) return Err(message("解析 XLSX XML 失败: {}", event.error()));
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    if (!container.empty()) {
      container.push_back(e);
      if (e.kind == XmlEventKind::kEnd && xml_local_name(e.name) == container_local) {
        const bool shared = container_local == "si" && options.shared_numbers;
        QR_TRY(flush_xlsx_container(container, replacer, out, shared ? &texts : nullptr));
        if (shared) {
          if (texts.changed && is_exact_cell_number(texts.after) &&
              !general_number_text(texts.before)) {
            options.shared_numbers->emplace(shared_index, texts.after);
          }
          ++shared_index;
        }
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

// The text of a part read while planning, or none when it cannot be read: the part is then
// copied or rewritten by its route, which reports the failure.
std::optional<std::string> read_part(ZipArchive& archive, const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  auto index = archive.find(*name);
  if (!index || !archive.check_openable(*index)) return std::nullopt;
  auto text = archive.read_text(*index);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Everything a workbook's route needs, planned once from the open source before any part is
// written: the names to change (a worksheet may come before its workbook, tables after their
// sheets), the date styles, and the shared strings rewritten first, so a sheet knows which of
// them became numbers again.
struct XlsxPlan {
  WorkbookParts parts;
  PropertyParts props;
  CellStyles styles;
  WorkbookRenames renames;
  std::map<std::size_t, std::string> shared_numbers;
  PreparedEntries prepared;  // the shared strings and pivot records, rewritten ahead
  // What each pivot cache's records (by the cache definition's entry) now hold, so the
  // definition's fields describe them truly.
  std::map<std::string, std::vector<PivotFieldTypes>, std::less<>> pivot_columns;
  XmlPlaces sheet_places, book, tables, comments, app, rels, custom, threaded, pivots, connections,
      slicers, controls, number_formats, external_books;
  DrawingRewriteOptions drawing;  // charts' formulas follow the renamed sheets
};

void plan_names(ZipArchive& source, const Replacer& replacer, bool scrub, XlsxPlan& plan) {
  WorkbookNames book;
  if (auto text = read_part(source, plan.parts.workbook)) book = read_workbook_names(*text);
  std::vector<TableNames> tables;
  for (const auto& [name, kind] : plan.parts.kinds) {
    if (kind == WorkbookPartKind::kTable) {
      if (auto text = read_part(source, name)) tables.push_back(read_table_names(*text));
    } else if (kind == WorkbookPartKind::kExternalLink) {
      if (auto text = read_part(source, name)) add_external_link_names(*text, book);
    } else if (kind == WorkbookPartKind::kSlicer) {
      if (auto text = read_part(source, name)) add_cache_name(*text, book);
    }
  }
  plan.renames = plan_workbook_renames(book, tables, replacer,
                                       scrub ? RenameScope::kEverything : RenameScope::kTablesOnly);
}

// Rewrites the records of each pivot cache ahead, keeping what their columns now hold for the
// definition's rewrite. Records that no definition names are rewritten by their route.
Status plan_pivot_records(ZipArchive& source, const OfficePackage& package,
                          const Replacer& replacer, XlsxPlan& plan) {
  for (const auto& [definition, kind] : plan.parts.kinds) {
    if (kind != WorkbookPartKind::kPivotCache) continue;
    for (const std::string& name : package.related(definition, "pivotCacheRecords")) {
      auto index = source.find(name);
      if (!index || !source.check_openable(*index) || plan.prepared.contains(name)) continue;
      auto text = source.read_text(*index);
      if (!text) return Err(message("读取 {} 失败: {}", name, text.error()));
      std::vector<PivotFieldTypes> columns;
      auto records = rewrite_part(name, *text, [&](std::string_view t) -> Result<std::string> {
        auto done = transform_pivot_records_xml(t, replacer);
        if (!done) return Err(std::move(done).error());
        columns = std::move(done->columns);
        return std::move(done->xml);
      });
      if (!records) return Err(std::move(records).error());
      plan.prepared.emplace(name, std::move(*records));
      plan.pivot_columns.emplace(definition, std::move(columns));
    }
  }
  return Ok();
}

Result<std::shared_ptr<XlsxPlan>> make_plan(ZipArchive& source, const OfficePackage& package,
                                            WorkbookParts parts, const Replacer& replacer,
                                            bool scrub) {
  auto plan = std::make_shared<XlsxPlan>();
  plan->parts = std::move(parts);
  plan->props = find_property_parts(package);
  if (auto styles = read_part(source, plan->parts.styles)) plan->styles = read_cell_styles(*styles);
  plan_names(source, replacer, scrub, *plan);
  if (plan->parts.shared_strings) {
    const std::string& name = *plan->parts.shared_strings;
    if (auto index = source.find(name); index && source.check_openable(*index)) {
      auto text = source.read_text(*index);
      if (!text) return Err(message("读取 {} 失败: {}", name, text.error()));
      auto shared = rewrite_part(name, *text, [&](std::string_view t) {
        return transform_xlsx_xml(t, replacer, {.shared_numbers = &plan->shared_numbers});
      });
      if (!shared) return Err(std::move(shared).error());
      plan->prepared.emplace(name, std::move(*shared));
    }
  }
  QR_TRY(plan_pivot_records(source, package, replacer, *plan));
  // Custom XML data and the legacy drawings of comment boxes and form controls, in whatever
  // UTF they are stored in.
  QR_TRY(prepare_custom_xml(source, find_custom_xml_parts(package), replacer, plan->prepared));
  const ValueFn formula = [&replacer, &renames = plan->renames](std::string_view v) {
    return rewrite_formula(v, &replacer, renames);
  };
  QR_TRY(prepare_text_parts(
      source, find_vml_parts(package),
      [&replacer, &formula, scrub](std::string_view text) -> Result<std::string> {
        return transform_vml(text, replacer, scrub, &formula);
      },
      plan->prepared));
  const WorkbookRenames& renames = plan->renames;
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  plan->sheet_places = worksheet_places(replacer, renames);
  plan->book = workbook_places(scrub ? &replacer : nullptr, renames);
  plan->tables = table_places(replacer, renames);
  plan->comments = comment_places();
  plan->app = app_properties_places(replacer, renames);
  plan->rels = external_link_places(replace);
  plan->custom = custom_property_places(replace);
  plan->threaded = {{}, {{"text", replace}}};
  plan->pivots = pivot_table_places(replacer);
  plan->connections = connection_places(replacer, renames);
  plan->slicers = slicer_places(replacer, renames);
  plan->number_formats = styles_places(replacer);
  plan->external_books = external_book_places(replacer, renames);
  plan->controls = control_properties_places(replacer, renames);
  plan->drawing = {[&replacer, renames = &plan->renames](std::string_view v) {
                     return rewrite_formula(v, &replacer, *renames);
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

// The rewriter of a part that holds text the user saw, whatever the scrub flag: strings, sheets
// (with what else they hold: headers, validation lists, link texts), tables, comment and threaded
// comment texts, and the workbook itself when a table was renamed. None for any other part.
PartRewriter content_route(const std::shared_ptr<XlsxPlan>& plan, const Replacer& replacer,
                           bool scrub, const std::string& name) {
  const auto kind = plan->parts.kind_of(name);
  if (!kind) return {};
  switch (*kind) {
    case WorkbookPartKind::kSharedStrings:  // the planned one is among the prepared entries
      return [&replacer](std::string_view text) { return transform_xlsx_xml(text, replacer); };
    case WorkbookPartKind::kWorksheet:
      return [plan, &replacer](std::string_view text) {
        return transform_worksheet_xml(text, {replacer, plan->renames, plan->styles,
                                              plan->shared_numbers, &plan->sheet_places});
      };
    case WorkbookPartKind::kTable:
      return places_of(plan->tables);
    case WorkbookPartKind::kComments:
      // The text is read as a line of the document; the authors are metadata.
      return [plan, &replacer, scrub](std::string_view text) {
        return transform_xlsx_xml(
            text, replacer, {.places = scrub ? &plan->comments : nullptr, .comment_text = true});
      };
    case WorkbookPartKind::kThreadedComments:
      return places_of(plan->threaded);
    case WorkbookPartKind::kPivotCache:
      return [plan, &replacer, name](std::string_view text) {
        auto columns = plan->pivot_columns.find(name);
        return transform_pivot_cache_xml(
            text, replacer, plan->renames,
            columns == plan->pivot_columns.end() ? nullptr : &columns->second);
      };
    case WorkbookPartKind::kPivotRecords:  // those of a cache are among the prepared entries
      return [&replacer](std::string_view text) -> Result<std::string> {
        auto done = transform_pivot_records_xml(text, replacer);
        if (!done) return Err(std::move(done).error());
        return std::move(done->xml);
      };
    case WorkbookPartKind::kPivotTable:
      return places_of(plan->pivots);
    case WorkbookPartKind::kExternalLink:
      return [plan, &replacer](std::string_view text) {
        return transform_external_link_xml(text, replacer, &plan->external_books);
      };
    case WorkbookPartKind::kStyles:
      return places_of(plan->number_formats);
    case WorkbookPartKind::kConnections:
    case WorkbookPartKind::kQueryTable:
      return places_of(plan->connections);
    case WorkbookPartKind::kSlicer:
      return places_of(plan->slicers);
    case WorkbookPartKind::kControlProperties:
      return places_of(plan->controls);
    case WorkbookPartKind::kWorkbook:
      if (scrub || !plan->renames.empty()) return places_of(plan->book);
      return {};
    default:
      return {};
  }
}

// The rewriter of a metadata part when scrubbing, or none.
PartRewriter metadata_route(const std::shared_ptr<XlsxPlan>& plan, const std::string& name) {
  if (auto props = property_route(*plan, name)) return props;
  if (name.ends_with(".rels")) return places_of(plan->rels);
  const auto kind = plan->parts.kind_of(name);
  if (!kind) return {};
  switch (*kind) {
    case WorkbookPartKind::kPersons:
      return places_of(plan->comments);
    default:
      return {};
  }
}

}  // namespace

WorkbookRenames plan_xlsx_renames(ZipArchive& source, const Replacer& replacer) {
  auto parts = find_workbook_parts(OfficePackage::read(source));
  if (!parts) return {};
  XlsxPlan plan;
  plan.parts = std::move(*parts);
  plan_names(source, replacer, /*scrub=*/true, plan);
  return std::move(plan.renames);
}

Result<std::string> rewrite_xlsx_entries(ZipArchive& source, const Replacer& replacer, bool scrub,
                                         int depth, const EntryCheck* check) {
  const OfficePackage package = OfficePackage::read(source);
  auto parts = find_workbook_parts(package);
  if (!parts) return Err(message("读取源 XLSX 失败: {}", parts.error()));
  auto made = make_plan(source, package, std::move(*parts), replacer, scrub);
  if (!made) return Err(std::move(made).error());
  const std::shared_ptr<XlsxPlan> plan = std::move(*made);
  const DrawingTextParts drawings = find_drawing_text_parts(package);
  const EmbeddedObjects embedded = find_embedded_objects(package);
  const PartRewriter drawing = [&](std::string_view text) {
    return transform_drawing_xml(text, replacer, plan->drawing);
  };
  const EntryRoute route = [&](const std::string& name) -> PartRewriter {
    if (auto content = content_route(plan, replacer, scrub, name)) return content;
    // Charts and drawings were shown redacted: rewritten whatever the flag.
    if (plan->parts.kind_of(name) == WorkbookPartKind::kChart || drawings.contains(name)) {
      return drawing;
    }
    return scrub ? metadata_route(plan, name) : PartRewriter();
  };
  return rewrite_entries(source, route, embedded_package_route(embedded, replacer, scrub, depth),
                         &plan->prepared, check);
}

const ArchiveRewriteTexts kXlsxArchiveTexts = {"打开源 XLSX 失败: {}", "解压源 XLSX 失败: {}",
                                               "创建目标 XLSX 失败: {}"};

Status transform_xlsx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub) {
  return rewrite_archive_file(source_path, output_path, kXlsxArchiveTexts, [&](ZipArchive& source) {
    return rewrite_xlsx_entries(source, replacer, scrub, 0);
  });
}

}  // namespace qr
