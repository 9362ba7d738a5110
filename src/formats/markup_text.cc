#include "formats/markup_text.h"

#include <map>
#include <set>
#include <utility>

#include "base/text.h"
#include "formats/run_replace.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

// Elements that begin or end a line of their own: no stretch of text runs across them.
bool is_block(std::string_view local) {
  static const std::set<std::string_view, std::less<>> kBlocks = {
      "address", "article", "aside", "blockquote", "body",     "br",       "caption",
      "center",  "dd",      "div",   "dl",         "dt",       "fieldset", "figcaption",
      "figure",  "footer",  "form",  "h1",         "h2",       "h3",       "h4",
      "h5",      "h6",      "head",  "header",     "hr",       "html",     "li",
      "main",    "nav",     "ol",    "option",     "p",        "pre",      "section",
      "select",  "table",   "tbody", "td",         "textarea", "tfoot",    "th",
      "thead",   "title",   "tr",    "ul",
  };
  return kBlocks.contains(local);
}

using Stretch = std::vector<std::size_t>;  // indexes of the text tokens of one stretch

std::vector<Stretch> stretches_of(const std::vector<MarkupToken>& tokens,
                                  const MarkupOptions& options) {
  std::vector<Stretch> out;
  Stretch current;
  int within = 0;  // open elements named text_within
  const auto close = [&] {
    if (!current.empty()) out.push_back(std::move(current));
    current.clear();
  };
  const bool everywhere = options.text_within.empty();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const MarkupToken& t = tokens[i];
    if (t.kind == MarkupKind::kText) {
      if (everywhere || within > 0) current.push_back(i);
      continue;
    }
    if (t.kind != MarkupKind::kStart && t.kind != MarkupKind::kEnd) {
      close();
      continue;
    }
    const std::string local = markup_local_name(t.name);
    if (!everywhere && local == options.text_within) {
      close();
      if (t.kind == MarkupKind::kEnd && within > 0) --within;
      if (t.kind == MarkupKind::kStart && !t.self_closing) ++within;
    } else if (is_block(local)) {
      close();
    }
  }
  close();
  return out;
}

// Whether `c` is a control that XML forbids and HTML text may hold: HTML reads a form feed as a
// space and keeps the others as they stand.
bool is_html_only_control(char c) {
  return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// HTML is escaped as XML is, but for the apostrophe, &#39; (&apos; is not HTML 4, which older
// importers follow), and the controls HTML keeps, written as they are, so the text reads back as
// it was written.
void append_escaped(std::string& out, std::string_view text, MarkupDialect dialect) {
  if (dialect == MarkupDialect::kXml) return append_escaped_xml_text(out, text);
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\'' && !is_html_only_control(c)) continue;
    append_escaped_xml_text(out, text.substr(from, i - from));
    if (c == '\'') {
      out += "&#39;";
    } else {
      out += c;
    }
    from = i + 1;
  }
  append_escaped_xml_text(out, text.substr(from));
}

const AttributePlace* place_for(const MarkupOptions& options, std::string_view element,
                                std::string_view attribute) {
  for (const AttributePlace& p : options.attributes) {
    if ((p.element.empty() || p.element == element) &&
        (p.attribute.empty() || p.attribute == attribute)) {
      return &p;
    }
  }
  return nullptr;
}

// Writes a start tag with the attribute values its places change.
void write_start_tag(std::string& out, const MarkupToken& t, const MarkupOptions& options) {
  const std::string element = markup_local_name(t.name);
  std::size_t copied = 0;  // bytes of t.raw written
  MarkupAttributes attrs(t.body);
  MarkupAttribute a;
  while (attrs.next(&a)) {
    if (a.written.empty()) continue;
    const AttributePlace* place = place_for(options, element, markup_local_name(a.name));
    if (!place) continue;
    const std::string old = resolve_html_references(a.value);
    if (old.starts_with("data:")) continue;  // an image's bytes, not text
    const std::string now = place->fn(old);
    if (now == old) continue;
    const auto at = static_cast<std::size_t>(a.written.data() - t.raw.data());
    out.append(t.raw.substr(copied, at - copied));
    out += '"';
    append_escaped(out, now, options.dialect);
    out += '"';
    copied = at + a.written.size();
  }
  out.append(t.raw.substr(copied));
}

const TextPlace* text_place_for(const MarkupOptions& options, std::string_view element) {
  for (const TextPlace& p : options.texts) {
    if (p.element == element) return &p;
  }
  return nullptr;
}

bool is_other_text(MarkupKind kind) {
  return kind == MarkupKind::kComment || kind == MarkupKind::kCData || kind == MarkupKind::kRawText;
}

}  // namespace

std::vector<std::string> extract_markup_texts(std::string_view markup,
                                              const MarkupOptions& options) {
  const std::vector<MarkupToken> tokens = scan_markup(markup, options.dialect);
  std::vector<std::string> out;
  for (const Stretch& s : stretches_of(tokens, options)) {
    std::string text;
    for (const std::size_t i : s) text += resolve_html_references(tokens[i].raw);
    std::string trimmed = trim_copy(text);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

std::string transform_markup(std::string_view markup, const Replacer& replacer,
                             const MarkupOptions& options) {
  const std::vector<MarkupToken> tokens = scan_markup(markup, options.dialect);
  std::map<std::size_t, std::string> changed;  // text token -> its new text
  for (const Stretch& s : stretches_of(tokens, options)) {
    std::vector<std::string> texts;
    texts.reserve(s.size());
    for (const std::size_t i : s) texts.push_back(resolve_html_references(tokens[i].raw));
    auto replaced = compute_run_preserving_replacements(texts, replacer);
    if (!replaced) continue;
    for (std::size_t k = 0; k < s.size(); ++k) {
      if ((*replaced)[k] != texts[k]) changed.emplace(s[k], std::move((*replaced)[k]));
    }
  }
  std::string out;
  out.reserve(markup.size() + markup.size() / 8);
  const TextPlace* armed = nullptr;  // the text place whose start tag came last
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const MarkupToken& t = tokens[i];
    const TextPlace* place = std::exchange(armed, nullptr);
    if (t.kind == MarkupKind::kStart && !t.self_closing) {
      armed = text_place_for(options, markup_local_name(t.name));
    }
    if (auto it = changed.find(i); it != changed.end()) {
      append_escaped(out, it->second, options.dialect);
    } else if (place && t.kind == MarkupKind::kText) {
      const std::string old = resolve_html_references(t.raw);
      const std::string now = place->fn(old);
      if (now == old) {
        out += t.raw;
      } else {
        append_escaped(out, now, options.dialect);
      }
    } else if (t.kind == MarkupKind::kStart && !options.attributes.empty()) {
      write_start_tag(out, t, options);
    } else if (options.other_text && is_other_text(t.kind) && !t.body.empty()) {
      // Taken as it stands: a comment or a script has no references to resolve.
      const std::string now = replacer(t.body);
      const auto at = static_cast<std::size_t>(t.body.data() - t.raw.data());
      out.append(t.raw.substr(0, at));
      out += now;
      out.append(t.raw.substr(at + t.body.size()));
    } else {
      out += t.raw;
    }
  }
  return out;
}

}  // namespace qr
