/*
 * Builds the pieces of XML that differ from the input and copies the rest from the events' views.
 * `append_escaped_xml_text` is the common route for new text, whether it goes into an attribute
 * through `append_tag_with_values` or into an element through `ChangedRunWriter`. Both of those
 * walk a sorted list of changes once, so a change out of order is not applied properly.
 */
#include "formats/xml_writer.h"

#include <cassert>
#include <cstddef>

#include "base/text.h"

namespace qr {
namespace {

bool allowed_in_xml(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void append_escaped_xml_text(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&apos;";
        ++i;
        continue;
      default:
        break;
    }
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x80) {
      out += c;
      ++i;
      continue;
    }
    std::size_t len = 1;
    const auto cp = utf8_decode(text, i, &len);
    // `len` is the length of the sequence at `i`, so a dropped character is skipped whole and `i`
    // lands on the next one.
    if (!cp) {
      out += c;  // not UTF-8: left for the part's UTF-8 check to report
      ++i;
      continue;
    }
    if (allowed_in_xml(*cp)) out.append(text, i, len);
    i += len;
  }
}

std::string escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_xml_text(out, text);
  return out;
}

void append_preserve_start_tag(std::string& out, std::string_view qname) {
  out += '<';
  out += qname;
  out += " xml:space=\"preserve\">";
}

void append_tag_with_values(std::string& out, const XmlEvent& e,
                            const std::vector<AttributeChange>& changes) {
  out += '<';
  out += e.name;
  std::size_t copied = 0;  // bytes of the body already written
  for (const AttributeChange& c : changes) {
    // The offset is found by subtracting pointers, which holds only while `raw_value` is a view
    // into this `e.body`. In ` a="1" b="2"`, changing `a` gives `at` 4 and copying resumes at 5,
    // the closing quote; removing `a` resumes at 6, leaving ` b="2"`.
    const auto at = static_cast<std::size_t>(c.raw_value.data() - e.body.data());
    if (c.remove) {
      assert(!c.name.empty() && c.name.data() >= e.body.data() + copied);
      auto from = static_cast<std::size_t>(c.name.data() - e.body.data());
      while (from > copied && is_xml_space(e.body[from - 1])) --from;
      out.append(e.body.substr(copied, from - copied));
      copied = at + c.raw_value.size() + 1;  // past the closing quote
      assert(copied <= e.body.size());
      continue;
    }
    out.append(e.body.substr(copied, at - copied));
    append_escaped_xml_text(out, c.text);
    copied = at + c.raw_value.size();
  }
  out.append(e.body.substr(copied));
  out += e.kind == XmlEventKind::kEmpty ? "/>" : ">";
}

bool is_local(const XmlEvent& e, XmlEventKind kind, std::string_view local) {
  return e.kind == kind && xml_local_name(e.name) == local;
}

void ChangedRunWriter::write(std::string& out, const XmlEvent& e, std::size_t index) {
  // A change without `remove` must sit on a `t` start tag. At any other event `next_` would not
  // move, and the later changes would never be reached.
  const bool at_change = next_ < changed_.size() && changed_[next_].position == index;
  if (at_change && changed_[next_].remove) {
    ++next_;
    return;
  }
  if (is_local(e, XmlEventKind::kStart, "t")) {
    if (at_change) {
      append_preserve_start_tag(out, e.name);
      append_escaped_xml_text(out, changed_[next_].text);
      ++next_;
      // Stays set until the next `t` start or end tag, because comments and other events can split
      // the old text into several.
      skip_ = true;
      return;
    }
    skip_ = false;
  } else if (is_local(e, XmlEventKind::kEnd, "t")) {
    skip_ = false;
  } else if (e.kind == XmlEventKind::kText && skip_) {
    return;  // the rewritten run's old text
  }
  if (places_) {
    places_->write(out, e);
  } else {
    out += e.raw;
  }
}

}  // namespace qr
