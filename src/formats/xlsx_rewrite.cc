#include "formats/xlsx_rewrite.h"

#include <optional>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/archive_rewrite.h"
#include "formats/file_io.h"
#include "formats/metadata_scrub.h"
#include "formats/run_replace.h"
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
WorkbookRenames plan_renames(const std::string& source_path, const Replacer& replacer) {
  auto fd = open_regular_file(source_path);
  if (!fd) return {};
  auto archive = ZipArchive::open(std::move(*fd));
  if (!archive) return {};
  auto index = archive->find("xl/workbook.xml");
  if (!index || !archive->check_openable(*index)) return {};
  auto text = archive->read_text(*index);
  if (!text) return {};
  return plan_workbook_renames(*text, replacer);
}

bool in_folder(const std::string& name, std::string_view folder) {
  return name.starts_with(folder) && name.ends_with(".xml");
}

}  // namespace

Status transform_xlsx_file_with_options(const std::string& source_path,
                                        const std::string& output_path, const Replacer& replacer,
                                        bool scrub) {
  const WorkbookRenames renames = scrub ? plan_renames(source_path, replacer) : WorkbookRenames{};
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const XmlPlaces sheet_places = worksheet_places(replacer, renames);
  const XmlPlaces book = workbook_places(replacer, renames);
  const XmlPlaces comments = comment_places();
  const XmlPlaces charts = chart_places(replacer, renames);
  const XmlPlaces app = app_properties_places(replacer, renames);
  const XmlPlaces rels = external_link_places(replace);
  const XmlPlaces custom = custom_property_places(replace);
  const XmlPlaces threaded{{}, {{"text", replace}}};

  const auto with = [&](XlsxPartOptions options) -> PartRewriter {
    return [&replacer, options](std::string_view text) {
      return transform_xlsx_xml(text, replacer, options);
    };
  };
  const auto places_of = [](const XmlPlaces& p) -> PartRewriter {
    return [&p](std::string_view text) {
      return rewrite_xml_places(text, p, "解析 XLSX XML 失败: {}");
    };
  };
  const EntryRoute route = [&](const std::string& name) -> PartRewriter {
    const XlsxPartOptions strings_only;
    if (name == "xl/sharedStrings.xml") return with(strings_only);
    if (name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml")) {
      return scrub ? with({&sheet_places, false, true}) : with(strings_only);
    }
    if (name.starts_with("xl/comments") && name.ends_with(".xml")) {
      return scrub ? with({&comments, true, false}) : PartRewriter();
    }
    if (!scrub) return {};
    if (name == "docProps/app.xml") {
      return [&](std::string_view text) -> Result<std::string> {
        auto blanked = scrub_app_properties_xml(text);
        if (!blanked) return blanked;
        return rewrite_xml_places(*blanked, app, "解析 docProps/app.xml 失败: {}");
      };
    }
    if (name == "docProps/core.xml") return scrub_core_properties_xml;
    if (name == "docProps/custom.xml") return places_of(custom);
    if (name == "xl/workbook.xml") return places_of(book);
    if (name.ends_with(".rels")) return places_of(rels);
    if (in_folder(name, "xl/charts/") || in_folder(name, "xl/pivotCache/")) {
      return places_of(charts);
    }
    if (in_folder(name, "xl/threadedComments/")) return places_of(threaded);
    if (in_folder(name, "xl/persons/")) return places_of(comments);
    return {};
  };
  return rewrite_archive(source_path, output_path,
                         {"打开源 XLSX 失败: {}", "解压源 XLSX 失败: {}", "创建目标 XLSX 失败: {}"},
                         route);
}

}  // namespace qr
