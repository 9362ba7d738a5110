/*
 * Finds the VML parts of a package, collects the text they show and rewrites it. vml_options
 * serves both reading and rewriting, so the two look for text inside the same element.
 * append_vml_texts walks the archive and hands matching parts to extract_vml_texts, while
 * transform_vml makes the changed markup. find_vml_parts has to run before reading, since its set
 * decides which archive entries are opened.
 */
#include "formats/vml_drawings.h"

#include "base/text.h"
#include "formats/markup_text.h"
#include "formats/part_text.h"

namespace qr {
namespace {

// Reading passes no `replace` and gets the textbox setting alone; `scrub` has no effect then.
MarkupOptions vml_options(const ValueFn* replace, bool scrub) {
  MarkupOptions o;
  o.dialect = MarkupDialect::kXml;
  o.text_within = "textbox";
  if (replace) {
    o.attributes.push_back({"textpath", "string", *replace});
    if (scrub) {
      for (const std::string_view name : kVmlScrubAttributes) {
        o.attributes.push_back({"", name, *replace});
      }
    }
  }
  return o;
}

}  // namespace

VmlParts find_vml_parts(const OfficePackage& package) {
  static constexpr std::string_view kTypes[] = {
      "application/vnd.openxmlformats-officedocument.vmlDrawing"};
  static constexpr std::string_view kKinds[] = {"vmlDrawing"};
  VmlParts parts;
  // A part found both by type and by relationship is held once in the set, so its texts are
  // appended once.
  for (const std::string& part : package.parts_of_type(kTypes)) parts.insert(part);
  for (const std::string& part : package.parts_related_by(kKinds)) parts.insert(part);
  return parts;
}

std::vector<std::string> extract_vml_texts(std::string_view vml) {
  std::vector<std::string> lines = extract_markup_texts(vml, vml_options(nullptr, false));
  // WordArt text is an attribute: taken from every textpath, where the rewrite finds it.
  for (const MarkupToken& t : scan_markup(vml, MarkupDialect::kXml)) {
    if (t.kind != MarkupKind::kStart || markup_local_name(t.name) != "textpath") continue;
    MarkupAttributes attrs(t.body);
    MarkupAttribute a;
    while (attrs.next(&a)) {
      if (markup_local_name(a.name) != "string") continue;
      // References are resolved before trimming, so a value holding just an escaped space becomes
      // empty and is left out.
      std::string text = trim_copy(resolve_html_references(a.value));
      if (!text.empty()) lines.push_back(std::move(text));
    }
  }
  return lines;
}

std::string transform_vml(std::string_view vml, const Replacer& replacer, bool scrub,
                          const ValueFn* formula) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  MarkupOptions options = vml_options(&replace, scrub);
  if (formula) {
    for (const std::string_view element :
         {"fmlalink", "fmlarange", "fmlagroup", "fmlapict", "fmlatxbx"}) {
      options.texts.push_back({element, *formula});
    }
  }
  return transform_markup(vml, replacer, options);
}

Status append_vml_texts(ZipArchive& archive, const VmlParts& parts,
                        std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    if (!parts.contains(archive.name(i))) continue;
    // A failed read returns at once; lines already appended from earlier parts stay in `lines`.
    QR_ASSIGN_OR_RETURN(const std::string text, read_decoded_part(archive, i));
    for (std::string& line : extract_vml_texts(text)) lines.push_back(std::move(line));
  }
  return Ok();
}

}  // namespace qr
