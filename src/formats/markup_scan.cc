#include "formats/markup_scan.h"

#include <algorithm>
#include <cassert>
#include <map>

#include "base/text.h"

namespace qr {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool ends_name(char c) { return is_space(c) || c == '>' || c == '/'; }

bool is_gt(char c) { return c == '>'; }

// The first position at or after a given one whose byte `stops` accepts, or the input's size. The
// last answer is kept: the scanner asks with positions that never go back, so every byte is looked
// at once, even where no stop ever comes (a tag name running to the end of the input would
// otherwise be searched again from every "<" after it).
class NextStop {
 public:
  explicit NextStop(bool (*stops)(char)) : stops_(stops) {}

  std::size_t from(std::string_view in, std::size_t at, std::size_t& work) {
    if (at < asked_ || at > found_) {
      asked_ = at;
      found_ = at;
      while (found_ < in.size() && !stops_(in[found_])) ++found_;
      work += found_ - at + 1;
    }
    assert(found_ == in.size() || stops_(in[found_]));
    return found_;
  }

 private:
  bool (*stops_)(char);
  // No stop lies in [asked_, found_). Empty at first.
  std::size_t asked_ = 1;
  std::size_t found_ = 0;
};

// The work stays within kMarkupScanWorkPerByte per byte: the searches for text, comments and an
// element's content move pos_ past what they pass, so they pass a byte once; each NextStop passes
// it once; an attribute walk passes a byte in each of its two states at most twice (finding, then
// marking) and any later walk stops at the first marked state; a quoted value is searched from
// the quote before it, so at most twice per kind of quote; and each "<" is looked at once more.
class Scanner {
 public:
  Scanner(std::string_view in, MarkupDialect dialect, std::size_t& work)
      : in_(in), dialect_(dialect), work_(work) {}

  std::vector<MarkupToken> run() {
    std::vector<MarkupToken> out;
    while (pos_ < in_.size()) {
      const std::size_t before = out.size();
      if (in_[pos_] == '<') markup(out);
      if (out.size() == before) text(out, pos_ + 1);
    }
    return out;
  }

 private:
  // in_.find(needle, from), counting the bytes it passes.
  std::size_t find(std::string_view needle, std::size_t from) {
    const std::size_t at = in_.find(needle, std::min(from, in_.size()));
    work_ += (at == std::string_view::npos ? in_.size() : at + needle.size()) - from;
    return at;
  }

  // The position of `needle` ("</" and a lower-case name) from `from` on, ASCII case ignored;
  // npos when absent.
  std::size_t find_folded(std::string_view needle, std::size_t from) {
    for (std::size_t i = find("<", from); i != std::string_view::npos; i = find("<", i + 1)) {
      if (i + needle.size() > in_.size()) break;
      std::size_t k = 1;
      while (k < needle.size() && lower(in_[i + k]) == needle[k]) ++k;
      work_ += k;
      if (k == needle.size()) return i;
    }
    return std::string_view::npos;
  }

  // Text from pos_ up to the next "<" at or after `from`.
  void text(std::vector<MarkupToken>& out, std::size_t from) {
    std::size_t end = find("<", from);
    if (end == std::string_view::npos) end = in_.size();
    emit(out, MarkupKind::kText, end, {}, 0, 0);
  }

  void emit(std::vector<MarkupToken>& out, MarkupKind kind, std::size_t end, std::string_view name,
            std::size_t body_from, std::size_t body_to) {
    MarkupToken t;
    t.kind = kind;
    t.raw = in_.substr(pos_, end - pos_);
    t.name = name;
    t.body = kind == MarkupKind::kText || kind == MarkupKind::kRawText
                 ? t.raw
                 : in_.substr(body_from, body_to - body_from);
    out.push_back(t);
    pos_ = end;
  }

  // A delimited construct from pos_: `open` ... `close` (to the end when unclosed).
  void delimited(std::vector<MarkupToken>& out, MarkupKind kind, std::size_t open,
                 std::string_view close) {
    const std::size_t from = pos_ + open;
    std::size_t at = find(close, from);
    if (at == std::string_view::npos) {
      emit(out, kind, in_.size(), {}, from, in_.size());
    } else {
      emit(out, kind, at + close.size(), {}, from, at);
    }
  }

  void markup(std::vector<MarkupToken>& out) {
    const std::string_view rest = in_.substr(pos_);
    ++work_;
    if (rest.starts_with("<!--")) return delimited(out, MarkupKind::kComment, 4, "-->");
    if (rest.starts_with("<![CDATA[")) return delimited(out, MarkupKind::kCData, 9, "]]>");
    if (rest.starts_with("<!")) return delimited(out, MarkupKind::kDeclaration, 2, ">");
    if (rest.starts_with("<?")) return delimited(out, MarkupKind::kPi, 2, ">");
    if (rest.size() > 2 && rest[1] == '/' && is_letter(rest[2])) return end_tag(out);
    if (rest.size() > 1 && is_letter(rest[1])) start_tag(out);
  }

  void end_tag(std::vector<MarkupToken>& out) {
    const std::size_t name_to = name_end_.from(in_, pos_ + 2, work_);
    const std::size_t close = next_gt_.from(in_, name_to, work_);
    if (close == in_.size()) return;  // not a tag: text
    emit(out, MarkupKind::kEnd, close + 1, in_.substr(pos_ + 2, name_to - pos_ - 2), name_to,
         close);
  }

  enum class Walk {
    kFind,             // to the closing ">"
    kMarkNeverCloses,  // again, after a walk that found none, recording where it went
  };

  // The ">" that ends a start tag whose attributes begin at `from`, quotes honoured; npos when
  // the tag is never closed. A walk that finds none has run to the end of the input; the places
  // it passed are recorded, so a walk from a later "<" that reaches one of them in the same state
  // stops there: "<a <a <a" and the like would otherwise cost the rest of the input per "<".
  std::size_t tag_close(std::size_t from) {
    const std::size_t close = walk_attributes(from, Walk::kFind);
    if (close == std::string_view::npos) {
      never_closes_.resize(2 * in_.size());
      walk_attributes(from, Walk::kMarkNeverCloses);
    }
    return close;
  }

  std::size_t walk_attributes(std::size_t from, Walk walk) {
    bool after_equals = false;
    for (std::size_t i = from; i < in_.size(); ++i) {
      ++work_;
      const std::size_t state = 2 * i + (after_equals ? 1 : 0);
      if (!never_closes_.empty() && never_closes_[state]) return std::string_view::npos;
      if (walk == Walk::kMarkNeverCloses) never_closes_[state] = true;
      const char c = in_[i];
      if (c == '>') return i;
      if ((c == '"' || c == '\'') && after_equals) {
        i = find(std::string_view(&c, 1), i + 1);
        if (i == std::string_view::npos) return i;
        after_equals = false;
        continue;
      }
      if (c == '=') {
        after_equals = true;
      } else if (!is_space(c)) {
        after_equals = false;
      }
    }
    return std::string_view::npos;
  }

  void start_tag(std::vector<MarkupToken>& out) {
    const std::size_t name_to = name_end_.from(in_, pos_ + 1, work_);
    const std::size_t close = tag_close(name_to);
    if (close == std::string_view::npos) return;  // not a tag: text
    const bool self_closing = close > name_to && in_[close - 1] == '/';
    const std::string_view name = in_.substr(pos_ + 1, name_to - pos_ - 1);
    emit(out, MarkupKind::kStart, close + 1, name, name_to, self_closing ? close - 1 : close);
    out.back().self_closing = self_closing;
    if (dialect_ != MarkupDialect::kHtml || self_closing) return;
    const std::string local = markup_local_name(name);
    if (local == "script" || local == "style") {
      content_until(out, MarkupKind::kRawText, "</" + local);
    } else if (local == "title" || local == "textarea") {
      content_until(out, MarkupKind::kText, "</" + local);
    }
  }

  // The content of an element that holds no markup, up to its end tag.
  void content_until(std::vector<MarkupToken>& out, MarkupKind kind, const std::string& end) {
    std::size_t at = find_folded(end, pos_);
    if (at == std::string_view::npos) at = in_.size();
    if (at > pos_) emit(out, kind, at, {}, 0, 0);
  }

  std::string_view in_;
  MarkupDialect dialect_;
  std::size_t& work_;
  std::size_t pos_ = 0;
  NextStop name_end_{ends_name};
  NextStop next_gt_{is_gt};
  // Two per byte (after an "=" or not): a start tag's attribute walk there never closes.
  std::vector<bool> never_closes_;
};

// The named references of HTML 4 and &apos;.
const std::map<std::string_view, char32_t, std::less<>>& named_references() {
  static const std::map<std::string_view, char32_t, std::less<>> table = [] {
    std::map<std::string_view, char32_t, std::less<>> t;
    // U+00A0 to U+00FF in order.
    static constexpr std::string_view kLatin1[] = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
        "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
        "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
        "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
        "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
        "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
        "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
        "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
        "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
        "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
        "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
    for (std::size_t i = 0; i < std::size(kLatin1); ++i) t.emplace(kLatin1[i], 0xA0 + i);
    // Greek letters, in order, with the gap of U+03A2.
    static constexpr std::string_view kGreek[] = {
        "Alpha", "Beta",   "Gamma",   "Delta", "Epsilon", "Zeta",    "Eta",  "Theta", "Iota",
        "Kappa", "Lambda", "Mu",      "Nu",    "Xi",      "Omicron", "Pi",   "Rho",   "",
        "Sigma", "Tau",    "Upsilon", "Phi",   "Chi",     "Psi",     "Omega"};
    for (std::size_t i = 0; i < std::size(kGreek); ++i) {
      if (kGreek[i].empty()) continue;
      t.emplace(kGreek[i], 0x391 + i);
    }
    static constexpr std::string_view kGreekSmall[] = {
        "alpha", "beta",   "gamma",   "delta", "epsilon", "zeta",    "eta",  "theta", "iota",
        "kappa", "lambda", "mu",      "nu",    "xi",      "omicron", "pi",   "rho",   "sigmaf",
        "sigma", "tau",    "upsilon", "phi",   "chi",     "psi",     "omega"};
    for (std::size_t i = 0; i < std::size(kGreekSmall); ++i) t.emplace(kGreekSmall[i], 0x3B1 + i);
    static constexpr std::pair<std::string_view, char32_t> kOthers[] = {
        {"quot", 34},     {"amp", 38},      {"apos", 39},      {"lt", 60},        {"gt", 62},
        {"OElig", 338},   {"oelig", 339},   {"Scaron", 352},   {"scaron", 353},   {"Yuml", 376},
        {"fnof", 402},    {"circ", 710},    {"tilde", 732},    {"thetasym", 977}, {"upsih", 978},
        {"piv", 982},     {"ensp", 8194},   {"emsp", 8195},    {"thinsp", 8201},  {"zwnj", 8204},
        {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},     {"ndash", 8211},   {"mdash", 8212},
        {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},
        {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230},
        {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},   {"lsaquo", 8249},  {"rsaquo", 8250},
        {"oline", 8254},  {"frasl", 8260},  {"euro", 8364},    {"image", 8465},   {"weierp", 8472},
        {"real", 8476},   {"trade", 8482},  {"alefsym", 8501}, {"larr", 8592},    {"uarr", 8593},
        {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},    {"crarr", 8629},   {"lArr", 8656},
        {"uArr", 8657},   {"rArr", 8658},   {"dArr", 8659},    {"hArr", 8660},    {"forall", 8704},
        {"part", 8706},   {"exist", 8707},  {"empty", 8709},   {"nabla", 8711},   {"isin", 8712},
        {"notin", 8713},  {"ni", 8715},     {"prod", 8719},    {"sum", 8721},     {"minus", 8722},
        {"lowast", 8727}, {"radic", 8730},  {"prop", 8733},    {"infin", 8734},   {"ang", 8736},
        {"and", 8743},    {"or", 8744},     {"cap", 8745},     {"cup", 8746},     {"int", 8747},
        {"there4", 8756}, {"sim", 8764},    {"cong", 8773},    {"asymp", 8776},   {"ne", 8800},
        {"equiv", 8801},  {"le", 8804},     {"ge", 8805},      {"sub", 8834},     {"sup", 8835},
        {"nsub", 8836},   {"sube", 8838},   {"supe", 8839},    {"oplus", 8853},   {"otimes", 8855},
        {"perp", 8869},   {"sdot", 8901},   {"lceil", 8968},   {"rceil", 8969},   {"lfloor", 8970},
        {"rfloor", 8971}, {"lang", 0x27E8}, {"rang", 0x27E9},  {"loz", 9674},     {"spades", 9824},
        {"clubs", 9827},  {"hearts", 9829}, {"diams", 9830},
    };
    for (const auto& [name, cp] : kOthers) t.emplace(name, cp);
    return t;
  }();
  return table;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code point of the reference at `ref` (just after "&"), and its length up to and with ";".
std::optional<std::pair<char32_t, std::size_t>> reference_at(std::string_view ref) {
  const std::size_t semi = ref.substr(0, kLongestReference + 1).find(';');
  if (semi == std::string_view::npos || semi == 0) return std::nullopt;
  const std::string_view name = ref.substr(0, semi);
  if (name[0] != '#') {
    const auto& table = named_references();
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return std::pair{it->second, semi + 1};
  }
  const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  char32_t cp = 0;
  for (const char c : digits) {
    if (hex ? !is_hex(c) : (c < '0' || c > '9')) return std::nullopt;
    const char32_t d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    cp = cp * (hex ? 16 : 10) + d;
  }
  // What a browser shows for a reference to no character.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  return std::pair{cp, semi + 1};
}

}  // namespace

std::optional<std::pair<char32_t, std::size_t>> html_reference_at(std::string_view after_amp) {
  return reference_at(after_amp);
}

std::vector<MarkupToken> scan_markup(std::string_view input, MarkupDialect dialect,
                                     std::size_t* work) {
  std::size_t ignored = 0;
  return Scanner(input, dialect, work ? *work : ignored).run();
}

std::string markup_local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return ascii_lower(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

bool MarkupAttributes::next(MarkupAttribute* out) {
  std::size_t i = 0;
  const auto skip_space = [&] {
    while (i < rest_.size() && (is_space(rest_[i]) || rest_[i] == '/')) ++i;
  };
  skip_space();
  if (i >= rest_.size()) return false;
  const std::size_t name_from = i;
  ++i;  // at least one character, so a stray "=" cannot stall the walk
  while (i < rest_.size() && !is_space(rest_[i]) && rest_[i] != '=' && rest_[i] != '/') ++i;
  *out = MarkupAttribute{rest_.substr(name_from, i - name_from), {}, {}};
  std::size_t j = i;
  while (j < rest_.size() && is_space(rest_[j])) ++j;
  if (j >= rest_.size() || rest_[j] != '=') {
    rest_.remove_prefix(i);
    return true;
  }
  ++j;
  while (j < rest_.size() && is_space(rest_[j])) ++j;
  const std::size_t value_from = j;
  if (j < rest_.size() && (rest_[j] == '"' || rest_[j] == '\'')) {
    std::size_t close = rest_.find(rest_[j], j + 1);
    if (close == std::string_view::npos) close = rest_.size();
    out->value = rest_.substr(j + 1, close - j - 1);
    j = std::min(close + 1, rest_.size());
  } else {
    while (j < rest_.size() && !is_space(rest_[j])) ++j;
    out->value = rest_.substr(value_from, j - value_from);
  }
  out->written = rest_.substr(value_from, j - value_from);
  rest_.remove_prefix(j);
  return true;
}

std::string resolve_html_references(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(raw, i, amp - i);
    if (auto ref = reference_at(raw.substr(amp + 1))) {
      utf8_append(out, ref->first);
      i = amp + 1 + ref->second;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  out.append(raw.substr(std::min(i, raw.size())));
  return out;
}

}  // namespace qr
