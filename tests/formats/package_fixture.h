// The parts that say where an Office package's other parts are, written the way office programs
// write them, for fixtures that are about something else: "[Content_Types].xml" with an Override
// for every part under its usual name, and "_rels/.rels" relating the package to its main part
// and its property parts.
#ifndef QR_TESTS_FORMATS_PACKAGE_FIXTURE_H_
#define QR_TESTS_FORMATS_PACKAGE_FIXTURE_H_

#include <string>
#include <string_view>
#include <vector>

namespace qr::testing {

inline constexpr char kPackageRelNs[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash because the relationship kind is appended to it, whereas kPackageRelNs is used
// whole as an XML namespace.
inline constexpr char kOfficeRel[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The content type a part has under its usual name, or "" for none of ours.
inline std::string usual_content_type(std::string_view name) {
  // Both prefixes end in a dot, so the suffixes below are appended without one.
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  // True for .xml files directly inside `folder`, which must end in a slash. The search for a
  // further slash starts after the folder, so "xl/tables/table1.xml" matches and
  // "xl/tables/old/table1.xml" does not.
  const auto in = [&name](std::string_view folder) {
    return name.starts_with(folder) && name.ends_with(".xml") &&
           name.find('/', folder.size()) == std::string_view::npos;
  };
  if (name == "word/document.xml") return wml + "document.main+xml";
  // A prefix match, so numbered parts such as "word/header1.xml" are covered.
  if (name.starts_with("word/header") && name.ends_with(".xml")) return wml + "header+xml";
  if (name.starts_with("word/footer") && name.ends_with(".xml")) return wml + "footer+xml";
  if (name == "word/comments.xml") return wml + "comments+xml";
  if (name == "word/footnotes.xml") return wml + "footnotes+xml";
  if (name == "word/endnotes.xml") return wml + "endnotes+xml";
  if (name == "xl/workbook.xml") return sml + "sheet.main+xml";
  if (name == "xl/sharedStrings.xml") return sml + "sharedStrings+xml";
  if (name == "xl/styles.xml") return sml + "styles+xml";
  if (in("xl/worksheets/")) return sml + "worksheet+xml";
  if (name.starts_with("xl/comments") && name.ends_with(".xml")) return sml + "comments+xml";
  if (in("xl/tables/")) return sml + "table+xml";
  // Definitions and records share one folder, so the file name's prefix has to tell them apart;
  // `in` could not.
  if (name.starts_with("xl/pivotCache/pivotCacheDefinition") && name.ends_with(".xml")) {
    return sml + "pivotCacheDefinition+xml";
  }
  if (name.starts_with("xl/pivotCache/pivotCacheRecords") && name.ends_with(".xml")) {
    return sml + "pivotCacheRecords+xml";
  }
  if (in("xl/pivotTables/")) return sml + "pivotTable+xml";
  if (in("xl/externalLinks/")) return sml + "externalLink+xml";
  if (in("xl/queryTables/")) return sml + "queryTable+xml";
  if (name == "xl/connections.xml") return sml + "connections+xml";
  if (in("xl/slicerCaches/")) return "application/vnd.ms-excel.slicerCache+xml";
  if (in("xl/slicers/")) return "application/vnd.ms-excel.slicer+xml";
  if (in("xl/charts/") || in("word/charts/")) {
    return "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
  }
  if (in("xl/drawings/")) return "application/vnd.openxmlformats-officedocument.drawing+xml";
  // Embedded objects, as Office names them by their extension.
  if (name.ends_with(".xlsx")) return sml + "sheet";
  if (name.ends_with(".docx")) return wml + "document";
  if (name.ends_with(".pptx")) {
    return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  }
  // The extension rules look at no folder, so they come after the more specific names above.
  if (name.ends_with(".bin")) return "application/vnd.openxmlformats-officedocument.oleObject";
  if (name.ends_with(".odttf"))
    return "application/vnd.openxmlformats-officedocument.obfuscatedFont";
  if (in("xl/threadedComments/")) return "application/vnd.ms-excel.threadedcomments+xml";
  if (in("xl/persons/")) return "application/vnd.ms-excel.person+xml";
  if (name == "docProps/core.xml")
    return "application/vnd.openxmlformats-package.core-properties+xml";
  if (name == "docProps/app.xml") {
    return "application/vnd.openxmlformats-officedocument.extended-properties+xml";
  }
  if (name == "docProps/custom.xml") {
    return "application/vnd.openxmlformats-officedocument.custom-properties+xml";
  }
  // An empty type makes describe_package skip the part. It then gets no Override, and an .xml part
  // falls under the Default for its extension.
  return "";
}

// `entries` with the two describing parts filled in: an existing "[Content_Types].xml" or
// "_rels/.rels" entry keeps its place and gets the describing text, a missing one is put first.
template <typename Entry>
std::vector<Entry> describe_package(std::vector<Entry> entries) {
  // Both texts are gathered in one pass over the entries before any entry is changed, so overrides
  // and relationships follow the entries' order.
  std::string overrides, relationships;
  int id = 0;
  // Ids are incremented before use and so run rId1, rId2 and on, without repeats. The text is not
  // XML-escaped, so names must hold no quotes or ampersands.
  const auto relate = [&](const std::string& kind, const std::string& target) {
    relationships += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + kind +
                     "\" Target=\"" + target + "\"/>";
  };
  for (const Entry& e : entries) {
    const std::string type = usual_content_type(e.name);
    // This also passes over "[Content_Types].xml" and "_rels/.rels" themselves, which have no
    // usual type in the table.
    if (type.empty()) continue;
    // Override names are absolute, hence the added slash. The relationship targets below have none
    // and resolve from the package root, which comes to the same part.
    overrides += "<Override PartName=\"/" + e.name + "\" ContentType=\"" + type + "\"/>";
    // Parts such as sheets, headers and styles get an Override but no relationship here, because
    // the package relates directly just to its main and property parts. Relationships between
    // parts are left to the caller's own entries.
    if (e.name == "word/document.xml" || e.name == "xl/workbook.xml") {
      relate(std::string(kOfficeRel) + "officeDocument", e.name);
    } else if (e.name == "docProps/core.xml") {
      relate(
          "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
          "core-properties",
          e.name);
    } else if (e.name == "docProps/app.xml") {
      relate(std::string(kOfficeRel) + "extended-properties", e.name);
    } else if (e.name == "docProps/custom.xml") {
      relate(std::string(kOfficeRel) + "custom-properties", e.name);
    }
  }
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  // The Default entries cover .rels parts and any .xml part without an Override. Other extensions
  // get a type just when the table above knows the part.
  const std::string types =
      decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" +
      "<Default Extension=\"rels\" ContentType=\"application/"
      "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/>" +
      overrides + "</Types>";
  const std::string rels =
      decl + "<Relationships xmlns=\"" + kPackageRelNs + "\">" + relationships + "</Relationships>";
  bool have_types = false, have_rels = false;
  // Existing entries have their data replaced, so a placeholder can fix where the describing part
  // lies in the archive, for example last. Whatever data it held is lost.
  for (Entry& e : entries) {
    if (e.name == "[Content_Types].xml") {
      e.data = types;
      have_types = true;
    } else if (e.name == "_rels/.rels") {
      e.data = rels;
      have_rels = true;
    }
  }
  // Inserting waits until the loop is over, since it would invalidate the loop's iterators. The
  // order of the two inserts matters: the types go in second and so end up first. A lone
  // "word/document.xml" becomes "[Content_Types].xml", "_rels/.rels", "word/document.xml". Entry
  // must be constructible from a name and data.
  if (!have_rels) entries.insert(entries.begin(), Entry{"_rels/.rels", rels});
  if (!have_types) entries.insert(entries.begin(), Entry{"[Content_Types].xml", types});
  return entries;
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_PACKAGE_FIXTURE_H_
