/*
 * Finds the values of an XML part and gives each a kind, so that a formula, number format or
 * defined name can be read in its own language. Both entry points pull events from an XmlReader
 * and ask one ValueWalk which values an event offers: structural attributes drop out first, then
 * the scope decides. The walk keeps a stack of open element names, because text and some font
 * names are judged by the element around them. Each event is therefore handled before it is
 * tracked. Visiting passes values to a callback that may stop it, while rewriting copies an
 * event's raw bytes unless one of its values changed.
 */
#include "formats/check/xml_values.h"

#include <vector>

#include "formats/xml_reader.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

// Takes a local name, so a prefixed element such as xm:f counts as f. The comparison is exact and
// case-sensitive.
bool is_formula_element(std::string_view local) {
  for (const std::string_view formula :
       {"f", "formula", "formula1", "formula2", "definedName", "calculatedColumnFormula",
        "totalsRowFormula", "FmlaLink", "FmlaRange", "FmlaGroup", "FmlaPict", "FmlaTxbx"}) {
    if (local == formula) return true;
  }
  return false;
}

// Attributes that hold a formula's references (a pivot field's formula names fields, not sheets,
// and is read as text).
bool is_formula_attribute(std::string_view element, std::string_view local) {
  if (element == "hyperlink") return local == "location";
  if (element == "definedName") return local == "refersTo";
  return element == "formControlPr" && local.starts_with("fmla");
}

// Attributes that hold a defined name (xlsx_names.h), in every part that names one.
bool is_defined_name_attribute(std::string_view element, std::string_view local) {
  if (local == "name") {
    return element == "definedName" || element == "table" || element == "slicerCacheDefinition" ||
           element == "timelineCacheDefinition" || element == "worksheetSource" ||
           element == "rangeSet";
  }
  if (local == "displayName") return element == "table";
  return local == "cache" && (element == "slicer" || element == "timeline");
}

// Without a scope, the workbook's own names count as part of the formula's text.
XmlValueKind formula_kind(const XmlValueScope* scope) {
  return scope && scope->formula_names == OwnNames::kKept ? XmlValueKind::kFormulaOwnNamesKept
                                                          : XmlValueKind::kFormula;
}

// Font names: a font table's and a run's (w:rFonts, every attribute), DrawingML's typeface, a
// workbook font's name and a rich-text run's font.
bool is_font_name(std::string_view element, std::string_view parent, std::string_view local) {
  if (element == "rFonts" || local == "typeface") return true;
  if (element == "font" && local == "name") return true;
  if ((element == "altName" || element == "rFont") && local == "val") return true;
  // An element called name is too common to go by alone, so the parent must be font, as in
  // <font><name val="..."/></font>.
  return element == "name" && parent == "font" && local == "val";
}

// Attributes that are structure in every part.
bool is_structural_attribute(std::string_view element, std::string_view parent,
                             const XmlAttribute& a, bool external) {
  // These are tested on the full name, since the prefix is what marks them; the tests below use
  // the local name and so hold under whatever prefix the part declares.
  if (a.name == "xmlns" || a.name.starts_with("xmlns:") || a.name.starts_with("xml:")) return true;
  const std::string_view local = xml_local_name(a.name);
  if (is_font_name(element, parent, local)) return true;
  for (const std::string_view compat :
       {"Ignorable", "ProcessContent", "PreserveElements", "PreserveAttributes", "MustUnderstand",
        "Requires", "schemaLocation", "noNamespaceSchemaLocation"}) {
    if (local == compat) return true;
  }
  if (element == "Relationship") {
    return local == "Id" || local == "Type" || local == "TargetMode" ||
           (local == "Target" && !external);
  }
  if (element == "Default" || element == "Override") {
    return local == "Extension" || local == "ContentType" || local == "PartName";
  }
  return false;
}

bool names_attribute(const XmlPlaces& places, std::string_view element,
                     std::string_view attribute) {
  for (const AttributePlace& p : places.attributes) {
    // An empty element in a place matches every element, while the attribute name must always
    // match exactly.
    if ((p.element.empty() || p.element == element) && p.attribute == attribute) return true;
  }
  return false;
}

bool names_text(const XmlPlaces& places, std::string_view element) {
  for (const TextPlace& p : places.texts) {
    if (p.element == element) return true;
  }
  return false;
}

// Looks through the whole tag, because TargetMode may stand after Target. Without a TargetMode the
// relationship counts as internal, and so its Target is passed over.
bool targets_outside(std::string_view body) {
  XmlAttributes attrs(body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    if (xml_local_name(a.name) == "TargetMode") return xml_value_text(a.raw_value) == "External";
  }
  return false;
}

// The walk both entry points share: which values an event offers, in which element.
class ValueWalk {
 public:
  explicit ValueWalk(const XmlValueScope* scope) : scope_(scope) {}

  // The kind of an attribute value of element `element`.
  XmlValueKind attribute_kind(std::string_view element, const XmlAttribute& a) const {
    const std::string_view local = xml_local_name(a.name);
    if (is_formula_attribute(element, local)) return formula_kind(scope_);
    if (element == "numFmt" && local == "formatCode") return XmlValueKind::kNumberFormat;
    if (is_defined_name_attribute(element, local)) return XmlValueKind::kDefinedName;
    return XmlValueKind::kAttribute;
  }

  // The attributes of a start or empty tag that are values, in order.
  std::vector<XmlAttribute> attribute_values(const XmlEvent& e) const {
    std::vector<XmlAttribute> out;
    const std::string_view element = xml_local_name(e.name);
    // Settled once before the loop, since it depends on the whole tag and not on the attribute at
    // hand.
    const bool external = element == "Relationship" && targets_outside(e.body);
    XmlAttributes attrs(e.body);
    XmlAttribute a;
    while (attrs.next(&a)) {
      // The tag is not tracked yet, so parent() is the element around it. This test comes before
      // the scope's, so even a kOnly scope naming a structural attribute does not bring it back.
      if (is_structural_attribute(element, parent(), a, external)) continue;
      if (!offers(names_attribute(scope_ ? scope_->places : kNoPlaces, element,
                                  xml_local_name(a.name)))) {
        continue;
      }
      out.push_back(a);
    }
    return out;
  }

  // The kind of the character data inside the innermost open element, or none when the scope
  // leaves it out.
  std::optional<XmlValueKind> text_kind() const {
    // Only the innermost element counts: text in a child of a formula element is judged by the
    // child's name. Outside the root the name is empty.
    const std::string_view element = open_.empty() ? std::string_view() : open_.back();
    if (!offers(names_text(scope_ ? scope_->places : kNoPlaces, element))) return std::nullopt;
    if (is_formula_element(element)) return formula_kind(scope_);
    return element == "formatCode" ? XmlValueKind::kNumberFormat : XmlValueKind::kText;
  }

  // Whether values outside every element's text and attributes (comments, instructions, the
  // document type) are offered: not when the scope names the only values.
  bool offers_others() const { return !only(); }

  // Call this once per event, after its values were offered. An empty tag pushes nothing because
  // no end event would pop it, and a stray end tag on an empty stack is ignored. The stack holds
  // views, so the names must outlive their events.
  void track(const XmlEvent& e) {
    if (e.kind == XmlEventKind::kStart) open_.push_back(xml_local_name(e.name));
    if (e.kind == XmlEventKind::kEnd && !open_.empty()) open_.pop_back();
  }

 private:
  static inline const XmlPlaces kNoPlaces;

  bool only() const { return scope_ && scope_->mode == XmlValueScope::Mode::kOnly; }
  // Whether a value the scope names (`named`) or does not is offered.
  bool offers(bool named) const { return only() ? named : !named; }
  std::string_view parent() const { return open_.empty() ? std::string_view() : open_.back(); }

  const XmlValueScope* scope_;
  std::vector<std::string_view> open_;
};

// An empty string is blank too. Such runs are mostly the indentation between tags.
bool is_blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

bool XmlValueScope::offers_attribute(std::string_view element, std::string_view attribute) const {
  // The equality covers both modes: a named place is offered under kOnly (true == true), and an
  // unnamed one under kAllBut (false == false).
  return names_attribute(places, element, attribute) == (mode == Mode::kOnly);
}

bool XmlValueScope::offers_text(std::string_view element) const {
  return names_text(places, element) == (mode == Mode::kOnly);
}

// A failure can come after some values have already been visited, since the reader advances event
// by event.
Status visit_xml_values(std::string_view xml, const XmlValueScope* scope,
                        const XmlValueVisitor& visit) {
  XmlReader reader(xml);
  ValueWalk walk(scope);
  while (true) {
    auto e = reader.next();
    if (!e) return Err(std::move(e).error());
    bool go_on = true;
    switch (e->kind) {
      case XmlEventKind::kEof:
        return Ok();
      case XmlEventKind::kStart:
      case XmlEventKind::kEmpty: {
        const std::string_view element = xml_local_name(e->name);
        for (const XmlAttribute& a : walk.attribute_values(*e)) {
          const XmlValueKind kind = walk.attribute_kind(element, a);
          // This break leaves only the attribute loop; go_on carries the stop to the check after
          // the switch.
          if (!(go_on = visit(xml_value_text(a.raw_value), kind))) break;
        }
        break;
      }
      case XmlEventKind::kText:
      case XmlEventKind::kCData:
        if (const auto kind = walk.text_kind(); kind && !is_blank(e->body)) {
          go_on =
              visit(e->kind == XmlEventKind::kText ? xml_value_text(e->body) : std::string(e->body),
                    *kind);
        }
        break;
      case XmlEventKind::kComment:
        // A comment the scope leaves out keeps go_on true, so skipping it does not end the walk.
        go_on = !walk.offers_others() || visit(e->body, XmlValueKind::kComment);
        break;
      case XmlEventKind::kPi:
      case XmlEventKind::kDocType:
        go_on = !walk.offers_others() || visit(e->body, XmlValueKind::kInstruction);
        break;
      default:
        break;
    }
    // A stop asked for by the visitor is a success, and whatever follows in the part is not read,
    // so an error there goes unreported.
    if (!go_on) return Ok();
    walk.track(*e);
  }
}

namespace {

// The tag with the values `rewrite` changes written anew; false when none changed.
bool rewrite_tag(std::string& out, const XmlEvent& e, const ValueWalk& walk,
                 const XmlValueRewrite& rewrite) {
  std::vector<AttributeChange> changes;
  const std::string_view element = xml_local_name(e.name);
  for (const XmlAttribute& a : walk.attribute_values(e)) {
    auto now = rewrite(xml_value_text(a.raw_value), walk.attribute_kind(element, a));
    if (now) changes.push_back({a.raw_value, std::move(*now)});
  }
  // Returning false makes the caller copy the tag's raw bytes, which keeps its quoting and spacing
  // as written.
  if (changes.empty()) return false;
  append_tag_with_values(out, e, changes);
  return true;
}

// XML forbids "--" inside a comment and a "-" right before its end. The search restarts after each
// replacement to catch longer runs: "a---b" becomes "a- --b", then "a- - -b". A final "-" gets a
// space after it.
std::string comment_text(std::string text) {
  for (std::size_t at; (at = text.find("--")) != std::string::npos;) text.replace(at, 2, "- -");
  if (text.ends_with('-')) text += ' ';
  return text;
}

// Writes the event anew when `rewrite` changes one of its values; false to copy it as read.
bool rewrite_event(std::string& out, const XmlEvent& e, const ValueWalk& walk,
                   const XmlValueRewrite& rewrite) {
  switch (e.kind) {
    case XmlEventKind::kStart:
    case XmlEventKind::kEmpty:
      return rewrite_tag(out, e, walk, rewrite);
    case XmlEventKind::kText:
    case XmlEventKind::kCData: {
      const auto kind = walk.text_kind();
      if (!kind || is_blank(e.body)) return false;
      const auto now = rewrite(
          e.kind == XmlEventKind::kText ? xml_value_text(e.body) : std::string(e.body), *kind);
      if (!now) return false;
      // A CDATA section's wrapper is not written again, so its new text has to be escaped like
      // ordinary character data.
      append_escaped_xml_text(out, *now);
      return true;
    }
    case XmlEventKind::kComment: {
      if (!walk.offers_others()) return false;
      const auto now = rewrite(e.body, XmlValueKind::kComment);
      if (!now) return false;
      out += "<!--" + comment_text(*now) + "-->";
      return true;
    }
    // End tags, instructions and the document type declaration are copied as read.
    default:
      return false;
  }
}

}  // namespace

Result<std::string> rewrite_xml_values(std::string_view xml, const XmlValueScope* scope,
                                       const XmlValueRewrite& rewrite) {
  XmlReader reader(xml, XmlTags::kForRewrite);
  ValueWalk walk(scope);
  std::string out;
  out.reserve(xml.size());
  while (true) {
    auto e = reader.next();
    if (!e) return Err(std::move(e).error());
    if (e->kind == XmlEventKind::kEof) return out;
    // The rewriter appends to the output only when it returns true, so each event is written
    // exactly once.
    if (!rewrite_event(out, *e, walk, rewrite)) out += e->raw;
    walk.track(*e);
  }
}

}  // namespace qr
