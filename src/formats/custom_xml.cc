/*
 * Finds a package's custom XML items and their properties parts, collects the values of the items
 * as lines, and rewrites both kinds of part through a replacer. Reading and rewriting share one
 * walk over the XML events, which hands values, whole persons and remaining events to a visitor:
 * one visitor gathers lines, the other appends output. Classification comes first, since the later
 * steps take the part sets as given. The end of the file notes which document properties an XPath
 * binds and turns those names into places for the property parts' rewrite.
 */
#include "formats/custom_xml.h"

#include "base/message.h"
#include "base/text.h"
#include "formats/part_text.h"
#include "formats/run_replace.h"
#include "formats/xml_reader.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

constexpr char kParseError[] = "解析自定义 XML 失败: {}";

// A bibliography person's name parts: each element holding nothing but its text.
bool is_leaf_text(const std::vector<XmlEvent>& events, std::size_t i) {
  // Indentation between elements fails this test, because it follows an end tag or precedes a
  // start tag. The index checks keep both neighbours inside the vector.
  return events[i].kind == XmlEventKind::kText && i > 0 && i + 1 < events.size() &&
         events[i - 1].kind == XmlEventKind::kStart && events[i + 1].kind == XmlEventKind::kEnd;
}

// Walks an item, handing each value, and each bibliography person as a whole, to `Visitor`:
//   value(e) for text and CDATA outside persons, person(events) for a person's events,
//   other(e) for everything else.
template <typename Visitor>
Status walk_item(std::string_view xml, XmlTags tags, Visitor& v) {
  XmlReader reader(xml, tags);
  std::vector<XmlEvent> person;  // the events of an open person
  std::size_t person_depth = 0;  // the depth around it
  while (true) {
    auto e = reader.next();
    if (!e) return Err(message(kParseError, e.error()));
    if (e->kind == XmlEventKind::kEof) break;
    if (!person.empty()) {
      person.push_back(*e);
      if (e->kind == XmlEventKind::kEnd && reader.depth() == person_depth) {
        QR_TRY(v.person(person));
        person.clear();
      }
    } else if (is_local(*e, XmlEventKind::kStart, "Person")) {
      person.push_back(*e);
      // The depth already counts the Person just opened, hence the minus one. With Person at depth
      // 3 this holds 2: the end of an inner Last leaves the depth at 3, and only Person's own end
      // brings it to 2.
      person_depth = reader.depth() - 1;
    } else if (e->kind == XmlEventKind::kText || e->kind == XmlEventKind::kCData) {
      v.value(*e);
    } else {
      v.other(*e);
    }
  }
  // The buffered events have reached no visitor yet, so without this call a rewrite would drop
  // them from its output.
  if (!person.empty()) QR_TRY(v.person(person));  // left open at the end
  return Ok();
}

std::string value_of(const XmlEvent& e) {
  // A CDATA body is literal, so decoding references in it would change its text; ordinary text is
  // decoded from its raw form.
  return e.kind == XmlEventKind::kCData ? std::string(e.body) : xml_value_text(e.raw);
}

// Base64 data kept as a value (Power Query's DataMashup, a signature image): bytes, not text a
// user reads, and lines of it would bury the preview. It still goes through the replacer.
bool is_encoded_data(std::string_view text) {
  // Short words and codes are often made of Base64 characters alone, so only long values are
  // tested. In those, a single space or non-ASCII character is enough to count as text.
  if (text.size() < 256) return false;
  for (const char c : text) {
    const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' || c == '\r' ||
                        c == '\n';
    if (!base64) return false;
  }
  return true;
}

class Reader {
 public:
  void value(const XmlEvent& e) { add(value_of(e)); }
  Status person(const std::vector<XmlEvent>& events) {
    std::string name;
    for (std::size_t i = 0; i < events.size(); ++i) {
      // Parts join in document order with no separator: Last "Li" and First "Ming" give the one
      // line "LiMing".
      if (is_leaf_text(events, i)) name += xml_value_text(events[i].raw);
    }
    add(std::move(name));
    return Ok();
  }
  void other(const XmlEvent&) {}

  std::vector<std::string> lines;

 private:
  void add(std::string text) {
    std::string trimmed = trim_copy(text);
    if (!trimmed.empty() && !is_encoded_data(trimmed)) lines.push_back(std::move(trimmed));
  }
};

class Writer {
 public:
  Writer(const Replacer& replacer, const XmlPlaces& attributes, std::string& out)
      : replacer_(replacer), tags_(attributes), out_(out) {}

  void value(const XmlEvent& e) {
    const std::string old = value_of(e);
    // Whitespace between elements is copied as read and never reaches the replacer, which keeps
    // the item's layout.
    if (trim(old).empty()) {
      out_ += e.raw;
      return;
    }
    write_value(e, replacer_(old));
  }

  Status person(const std::vector<XmlEvent>& events) {
    // `at` and `parts` run in parallel: the event index of each name part and its decoded text.
    // `next` later walks both in step.
    std::vector<std::size_t> at;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (!is_leaf_text(events, i)) continue;
      at.push_back(i);
      parts.push_back(xml_value_text(events[i].raw));
    }
    // All name parts are matched together, so a name split over several elements can be found. A
    // result without a value means the original parts are written back.
    auto replaced = compute_run_preserving_replacements(parts, replacer_);
    std::size_t next = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const XmlEvent& e = events[i];
      if (next < at.size() && at[next] == i) {
        write_value(e, replaced ? (*replaced)[next] : parts[next]);
        ++next;
      } else if (e.kind == XmlEventKind::kText || e.kind == XmlEventKind::kCData) {
        value(e);
      } else {
        tags_.write(out_, e);
      }
    }
    return Ok();
  }

  void other(const XmlEvent& e) { tags_.write(out_, e); }

 private:
  // Writes the value `now` in place of `e`, or `e` as read when its value stays.
  void write_value(const XmlEvent& e, const std::string& now) {
    // Comparing decoded values lets an unchanged one keep its exact spelling, such as a character
    // reference that escaping would write differently.
    if (now == value_of(e)) {
      // "]]>" would end a CDATA section early, so a replacement containing it is written as
      // escaped text instead.
      out_ += e.raw;
    } else if (e.kind == XmlEventKind::kCData && now.find("]]>") == std::string::npos) {
      out_ += "<![CDATA[" + now + "]]>";
    } else {
      append_escaped_xml_text(out_, now);
    }
  }

  // The replacer and the output string are held by reference and must outlive the writer.
  const Replacer& replacer_;
  XmlPlaceWriter tags_;
  std::string& out_;
};

bool under_custom_xml(std::string_view entry, std::string_view stem) {
  constexpr std::string_view kFolder = "customXml/";
  if (!entry.starts_with(kFolder) || !entry.ends_with(".xml")) return false;
  const std::string_view file = entry.substr(kFolder.size());
  // Only files directly in the folder count. The stem "item" also matches "itemProps1.xml", so
  // callers looking for items must exclude the properties parts themselves.
  return file.find('/') == std::string_view::npos && file.starts_with(stem);
}

}  // namespace

CustomXmlParts find_custom_xml_parts(const OfficePackage& package) {
  static constexpr std::string_view kPropsTypes[] = {
      "application/vnd.openxmlformats-officedocument.customXmlProperties+xml"};
  static constexpr std::string_view kItemKinds[] = {"customXml"};
  static constexpr std::string_view kPropsKinds[] = {"customXmlProps"};
  CustomXmlParts parts;
  // The properties set must be complete before the first item is added, because `add_item`
  // consults it; otherwise customXml/itemProps1.xml would be taken for a data item as well.
  for (const std::string& p : package.parts_related_by(kPropsKinds)) parts.props.insert(p);
  for (const std::string& p : package.parts_of_type(kPropsTypes)) parts.props.insert(p);
  for (const std::string& entry : package.entries()) {
    if (under_custom_xml(entry, "itemProps")) parts.props.insert(entry);
  }
  const auto add_item = [&parts](const std::string& p) {
    if (!parts.props.contains(p)) parts.items.insert(p);
  };
  for (const std::string& p : package.parts_related_by(kItemKinds)) add_item(p);
  for (const std::string& entry : package.entries()) {
    if (under_custom_xml(entry, "item")) add_item(entry);
  }
  return parts;
}

Result<std::vector<std::string>> extract_custom_xml_texts(std::string_view xml) {
  Reader reader;
  QR_TRY(walk_item(xml, XmlTags::kLenient, reader));
  return std::move(reader.lines);
}

Result<std::string> transform_custom_xml(std::string_view xml, const Replacer& replacer) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  // Every attribute, namespace declarations included: a namespace holding a name is repeated
  // by the item's schema reference and by the bindings' mappings, rewritten alike.
  const XmlPlaces attributes{{{"", "", replace}}, {}};
  std::string out;
  out.reserve(xml.size());
  Writer writer(replacer, attributes, out);
  QR_TRY(walk_item(xml, XmlTags::kForRewrite, writer));
  return out;
}

XmlPlaces custom_xml_props_places(const ValueFn& replace) {
  return {{{"schemaRef", "uri", replace}}, {}};
}

Status append_custom_xml_texts(ZipArchive& archive, const CustomXmlParts& parts,
                               std::vector<std::string>& lines) {
  // Looping over the archive instead of the sorted set gives archive order; the set would put
  // item10.xml before item2.xml. When a later item fails, lines from earlier ones stay in `lines`.
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    if (!parts.items.contains(name)) continue;
    QR_ASSIGN_OR_RETURN(const std::string text, read_decoded_part(archive, i));
    auto texts = extract_custom_xml_texts(text);
    if (!texts) return Err(message("{}（部件 {}）", texts.error(), name));
    for (std::string& t : *texts) lines.push_back(std::move(t));
  }
  return Ok();
}

Status prepare_custom_xml(ZipArchive& source, const CustomXmlParts& parts, const Replacer& replacer,
                          PreparedEntries& prepared) {
  QR_TRY(prepare_text_parts(
      source, parts.items,
      [&replacer](std::string_view text) { return transform_custom_xml(text, replacer); },
      prepared));
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const XmlPlaces props = custom_xml_props_places(replace);
  return prepare_text_parts(
      source, parts.props,
      [&props](std::string_view text) { return rewrite_xml_places(text, props, kParseError); },
      prepared);
}

void BoundProperties::add(std::string_view xpath) {
  // Each step's local name, without its prefix and predicates.
  std::vector<std::string_view> steps;
  // For "/ns1:coreProperties[1]/ns0:creator[1]" the empty step before the first slash is skipped,
  // the others become "coreProperties" and "creator", and `core` gains "creator".
  for (std::size_t from = 0; from <= xpath.size();) {
    std::size_t slash = xpath.find('/', from);
    if (slash == std::string_view::npos) slash = xpath.size();
    std::string_view step = xpath.substr(from, slash - from);
    step = step.substr(0, step.find('['));
    if (const std::size_t colon = step.rfind(':'); colon != std::string_view::npos) {
      step.remove_prefix(colon + 1);
    }
    if (!trim(step).empty()) steps.push_back(trim(step));
    from = slash + 1;
  }
  // A root step alone selects no property element, so nothing is recorded.
  if (steps.size() < 2) return;
  if (steps.front() == "coreProperties") core.emplace(steps.back());
  if (steps.front() == "Properties") app.emplace(steps.back());
}

// An empty set gives empty places, which the caller can test to leave a property part alone.
XmlPlaces bound_property_places(const PartSet& elements, const ValueFn& replace) {
  XmlPlaces p;
  for (const std::string& element : elements) p.texts.push_back({element, replace});
  return p;
}

}  // namespace qr
