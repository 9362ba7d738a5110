// The tag-soup scanner written the plain way: every construct searched for from its own "<" as far
// as it goes, nothing remembered from one "<" to the next (so quadratic where tags never close).
// Kept as the reference the scanner is checked against (unit test and fuzz target); it shares
// only the token record and markup_local_name with the code it checks.
#ifndef QR_TESTS_SUPPORT_MARKUP_SCAN_ORACLE_H_
#define QR_TESTS_SUPPORT_MARKUP_SCAN_ORACLE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/markup_scan.h"

namespace qr::testing {

namespace markup_scan_oracle_detail {

constexpr std::size_t npos = std::string_view::npos;

inline bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline MarkupToken token(std::string_view in, MarkupKind kind, std::size_t from, std::size_t to) {
  MarkupToken t;
  t.kind = kind;
  t.raw = in.substr(from, to - from);
  t.body = t.raw;
  return t;
}

// The ">" closing a start tag whose attributes begin at `i`, skipping values quoted after "=".
inline std::size_t tag_close(std::string_view in, std::size_t i) {
  bool after_equals = false;
  for (; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '>') return i;
    if ((c == '"' || c == '\'') && after_equals) {
      i = in.find(c, i + 1);
      if (i == npos) return npos;
      after_equals = false;
    } else if (c == '=') {
      after_equals = true;
    } else if (!space(c)) {
      after_equals = false;
    }
  }
  return npos;
}

// The first "</name" (any case) from `from` on.
inline std::size_t end_tag_at(std::string_view in, std::string_view local, std::size_t from) {
  for (std::size_t i = from; i + 2 + local.size() <= in.size(); ++i) {
    if (in[i] != '<' || in[i + 1] != '/') continue;
    if (markup_local_name(in.substr(i + 2, local.size())) == local) return i;
  }
  return npos;
}

// The token starting at the "<" at `at`, or false when what starts there is text.
inline bool markup_at(std::string_view in, std::size_t at, MarkupToken* out) {
  const std::string_view rest = in.substr(at);
  const auto delimited = [&](MarkupKind kind, std::size_t open, std::string_view close) {
    const std::size_t end = in.find(close, at + open);
    *out = token(in, kind, at, end == npos ? in.size() : end + close.size());
    out->body = in.substr(at + open, (end == npos ? in.size() : end) - at - open);
    return true;
  };
  if (rest.starts_with("<!--")) return delimited(MarkupKind::kComment, 4, "-->");
  if (rest.starts_with("<![CDATA[")) return delimited(MarkupKind::kCData, 9, "]]>");
  if (rest.starts_with("<!")) return delimited(MarkupKind::kDeclaration, 2, ">");
  if (rest.starts_with("<?")) return delimited(MarkupKind::kPi, 2, ">");
  const bool end = rest.size() > 2 && rest[1] == '/' && letter(rest[2]);
  if (!end && !(rest.size() > 1 && letter(rest[1]))) return false;
  const std::size_t name_from = at + (end ? 2 : 1);
  std::size_t name_to = name_from;
  while (name_to < in.size() && !space(in[name_to]) && in[name_to] != '>' && in[name_to] != '/') {
    ++name_to;
  }
  const std::size_t close = end ? in.find('>', name_to) : tag_close(in, name_to);
  if (close == npos) return false;
  *out = token(in, end ? MarkupKind::kEnd : MarkupKind::kStart, at, close + 1);
  out->name = in.substr(name_from, name_to - name_from);
  out->self_closing = !end && close > name_to && in[close - 1] == '/';
  out->body = in.substr(name_to, (out->self_closing ? close - 1 : close) - name_to);
  return true;
}

}  // namespace markup_scan_oracle_detail

inline std::vector<MarkupToken> scan_markup_oracle(std::string_view in, MarkupDialect dialect) {
  using namespace markup_scan_oracle_detail;
  std::vector<MarkupToken> out;
  std::size_t pos = 0;
  while (pos < in.size()) {
    MarkupToken t;
    if (in[pos] != '<' || !markup_at(in, pos, &t)) {
      const std::size_t next = in.find('<', pos + 1);
      out.push_back(token(in, MarkupKind::kText, pos, next == npos ? in.size() : next));
      pos += out.back().raw.size();
      continue;
    }
    out.push_back(t);
    pos += t.raw.size();
    if (dialect != MarkupDialect::kHtml || t.kind != MarkupKind::kStart || t.self_closing) continue;
    // Elements whose content holds no markup, up to their end tag or the end of the input.
    const std::string local = markup_local_name(t.name);
    const bool raw = local == "script" || local == "style";
    if (!raw && local != "title" && local != "textarea") continue;
    std::size_t end = end_tag_at(in, local, pos);
    if (end == npos) end = in.size();
    if (end == pos) continue;
    out.push_back(token(in, raw ? MarkupKind::kRawText : MarkupKind::kText, pos, end));
    pos = end;
  }
  return out;
}

// The tokens as text, positions given as offsets into `in`, for comparing and printing.
inline std::string describe_tokens(std::string_view in, const std::vector<MarkupToken>& tokens) {
  const auto at = [&](std::string_view v) {
    return v.data() ? std::to_string(v.data() - in.data()) + "+" + std::to_string(v.size())
                    : std::string("-");
  };
  std::string out;
  for (const MarkupToken& t : tokens) {
    out += std::to_string(static_cast<int>(t.kind)) + " raw " + at(t.raw) + " name " + at(t.name) +
           " body " + at(t.body) + (t.self_closing ? " /" : "") + "\n";
  }
  return out;
}

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_MARKUP_SCAN_ORACLE_H_
