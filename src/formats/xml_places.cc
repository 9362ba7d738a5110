/*
 * Passes XML events through to an output string, replacing the attribute values and element texts
 * that an XmlPlaces table names and copying the rest as read. XmlPlaceWriter handles one event at
 * a time and carries a little state from a start tag to the event after it, so it needs the events
 * in document order; rewrite_xml_places drives it over a whole document. The remaining functions
 * decode and encode values and build the tables for external links and custom properties.
 */
#include "formats/xml_places.h"

#include <algorithm>

#include "base/message.h"
#include "base/text.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

// An empty `want` matches every name, so a place can cover an attribute on whatever element it
// appears.
bool name_matches(std::string_view want, std::string_view local) {
  return want.empty() || want == local;
}

// The first attribute with the wanted local name decides, by its decoded value. A tag without that
// attribute fails the condition.
bool condition_holds(const AttributePlace& p, std::string_view body) {
  if (p.when_attribute.empty()) return true;
  XmlAttributes attrs(body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    if (xml_local_name(a.name) == p.when_attribute) {
      return xml_value_text(a.raw_value) == p.when_value;
    }
  }
  return false;
}

// The result points into `places.texts` and is kept between events, so the table must not change
// while a writer uses it.
const TextPlace* text_place_for(const XmlPlaces& places, std::string_view local) {
  for (const TextPlace& t : places.texts) {
    if (t.element == local) return &t;
  }
  return nullptr;
}

// Writes a start or empty tag with the attribute values the places give and the dropped attributes
// left out; false when nothing changed (the caller then writes the tag as read).
bool write_rewritten_tag(std::string& out, const XmlEvent& e, const XmlPlaces& places) {
  const std::string_view local = xml_local_name(e.name);
  std::vector<AttributeChange> changes;
  XmlAttributes attrs(e.body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    const std::string_view attr_local = xml_local_name(a.name);
    // Dropping goes by local name on any element and comes first, so a dropped value never reaches
    // a place's function.
    if (std::find(places.dropped.begin(), places.dropped.end(), attr_local) !=
        places.dropped.end()) {
      changes.push_back({a.raw_value, {}, /*remove=*/true, a.name});
      continue;
    }
    for (const AttributePlace& p : places.attributes) {
      if (!name_matches(p.element, local) || !name_matches(p.attribute, attr_local)) continue;
      if (!condition_holds(p, e.body)) continue;
      const std::string old = xml_value_text(a.raw_value);
      std::string now = p.fn(old);
      if (now != old) changes.push_back({a.raw_value, std::move(now)});
      // The first place whose names and condition fit settles the attribute, even if its function
      // returns the value unchanged. A place whose condition fails lets later ones try.
      break;
    }
  }
  if (changes.empty()) return false;
  append_tag_with_values(out, e, changes);
  return true;
}

}  // namespace

void XmlPlaceWriter::write(std::string& out, const XmlEvent& e) {
  // The armed place is taken and cleared on every event, so it covers only text directly after its
  // start tag. In `<a>x<b/>y</a>` a place for `a` sees x, while y is copied.
  const TextPlace* armed = text_place_;
  text_place_ = nullptr;
  switch (e.kind) {
    case XmlEventKind::kStart:
    case XmlEventKind::kEmpty:
      if (e.kind == XmlEventKind::kStart) {
        text_place_ = text_place_for(*places_, xml_local_name(e.name));
      }
      if ((!places_->attributes.empty() || !places_->dropped.empty()) &&
          write_rewritten_tag(out, e, *places_)) {
        return;
      }
      break;
    case XmlEventKind::kText:
      if (armed) {
        const std::string old = xml_value_text(e.raw);
        const std::string now = armed->fn(old);
        if (now != old) {
          append_escaped_xml_text(out, now);
          return;
        }
      }
      break;
    default:
      break;
  }
  out += e.raw;
}

// `parse_error` is a message pattern whose placeholder receives the reader's cause.
Result<std::string> rewrite_xml_places(std::string_view xml, const XmlPlaces& places,
                                       const char* parse_error) {
  XmlReader reader(xml, XmlTags::kForRewrite);
  XmlPlaceWriter writer(places);
  std::string out;
  out.reserve(xml.size());
  while (true) {
    auto e = reader.next();
    if (!e) return Err(message(parse_error, e.error()));
    if (e->kind == XmlEventKind::kEof) break;
    writer.write(out, *e);
  }
  return out;
}

// If any reference cannot be resolved, the whole piece comes back as spelled, its resolvable
// references included, so callers get text in either case.
std::string xml_value_text(std::string_view raw) {
  if (auto text = xml_unescape(raw)) return std::move(*text);
  return std::string(raw);
}

// Encodes spaces, control and non-ASCII bytes and the percent sign, one byte at a time: "é 5%" in
// UTF-8 becomes "%C3%A9%205%25". Delimiters such as `:`, `/` and `?` stay, which keeps a URL's
// structure.
std::string percent_encode_text(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '%') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// `inner` sees the decoded text, so it can match words that the URL spells with escapes. Bytes
// that do not decode to UTF-8 are passed undecoded, and when `inner` changes nothing the original
// spelling is returned instead of a re-encoded one.
ValueFn url_value_fn(ValueFn inner) {
  return [inner = std::move(inner)](std::string_view value) {
    std::string decoded = percent_decode(value);
    if (!is_valid_utf8(decoded)) decoded = std::string(value);
    const std::string now = inner(decoded);
    if (now == decoded) return std::string(value);
    return percent_encode_text(now);
  };
}

// Limited to relationships marked External, because the other targets name parts inside the
// package and changing them would break those links.
XmlPlaces external_link_places(const std::function<std::string(std::string_view)>& replace) {
  return {{{"Relationship", "Target", url_value_fn(replace), "TargetMode", "External"}}, {}};
}

// Property names go through `replace`, while the string value types are emptied. Values of other
// types, such as numbers and dates, are not in the table and stay.
XmlPlaces custom_property_places(const std::function<std::string(std::string_view)>& replace) {
  const ValueFn blank = [](std::string_view) { return std::string(); };
  return {{{"property", "name", replace}}, {{"lpwstr", blank}, {"lpstr", blank}, {"bstr", blank}}};
}

}  // namespace qr
