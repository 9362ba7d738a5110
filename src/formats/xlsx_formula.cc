#include "formats/xlsx_formula.h"

#include <optional>

namespace qr {
namespace {

// Whether a character can stand in an unquoted name, reference or number.
bool name_char(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_' || c == '.' || c == '\\' || c == '$';
}

enum class PieceKind {
  kString,       // "…", the raw text with its quotes
  kQuotedSheet,  // '…', a quoted sheet name (or a span of sheets)
  kBracket,      // […], a structured reference's body or an external workbook's index
  kName,         // an unquoted name, reference, function or number
  kOther,        // an operator, a separator, a blank
};

struct Piece {
  PieceKind kind;
  std::string_view raw;
};

// The end of a quoted piece starting at `i` (past the closing quote, or the end of the formula).
std::size_t quoted_end(std::string_view f, std::size_t i) {
  const char q = f[i];
  for (std::size_t j = i + 1; j < f.size(); ++j) {
    if (f[j] != q) continue;
    if (j + 1 < f.size() && f[j + 1] == q) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return f.size();
}

// The end of the bracket starting at `i`: past its matching "]", nested brackets counted and a
// character after "'" taken literally; the end of the text when it is never closed.
std::size_t bracket_end(std::string_view f, std::size_t i) {
  int depth = 0;
  for (std::size_t j = i; j < f.size(); ++j) {
    if (f[j] == '\'') {
      ++j;
    } else if (f[j] == '[') {
      ++depth;
    } else if (f[j] == ']' && --depth == 0) {
      return j + 1;
    }
  }
  return f.size();
}

std::vector<Piece> scan(std::string_view f) {
  std::vector<Piece> out;
  for (std::size_t i = 0; i < f.size();) {
    const char c = f[i];
    std::size_t end = i + 1;
    PieceKind kind = PieceKind::kOther;
    if (c == '"' || c == '\'') {
      kind = c == '"' ? PieceKind::kString : PieceKind::kQuotedSheet;
      end = quoted_end(f, i);
    } else if (c == '[') {
      kind = PieceKind::kBracket;
      end = bracket_end(f, i);
    } else if (name_char(static_cast<unsigned char>(c))) {
      kind = PieceKind::kName;
      while (end < f.size() && name_char(static_cast<unsigned char>(f[end]))) ++end;
    }
    out.push_back({kind, f.substr(i, end - i)});
    i = end;
  }
  return out;
}

// The text between the quotes of a piece, the doubled quote read as one.
std::string unquote(std::string_view raw) {
  const char q = raw.front();
  std::string out;
  const std::size_t end = raw.size() >= 2 && raw.back() == q ? raw.size() - 1 : raw.size();
  for (std::size_t i = 1; i < end; ++i) {
    out += raw[i];
    if (raw[i] == q && i + 1 < end && raw[i + 1] == q) ++i;
  }
  return out;
}

std::string quote(std::string_view text, char q) {
  std::string out(1, q);
  for (const char c : text) {
    out += c;
    if (c == q) out += q;
  }
  return out + q;
}

const std::string* find(const NameMap& m, std::string_view key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

// A quoted sheet name, or a span "First:Last" of them, with its renamed sheets.
std::string rename_sheets(std::string_view raw, const NameMap& sheets) {
  const std::string name = unquote(raw);
  if (const std::string* now = find(sheets, name)) return quote(*now, '\'');
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos) return std::string(raw);
  const std::string_view first = std::string_view(name).substr(0, colon);
  const std::string_view last = std::string_view(name).substr(colon + 1);
  const std::string* a = find(sheets, first);
  const std::string* b = find(sheets, last);
  if (!a && !b) return std::string(raw);
  return quote((a ? *a : std::string(first)) + ":" + (b ? *b : std::string(last)), '\'');
}

// Column names in structured references escape [ ] # ' with "'".
std::string escape_column(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '[' || c == ']' || c == '#' || c == '\'') out += '\'';
    out += c;
  }
  return out;
}

std::string unescape_column(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\'' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

std::string rewrite_structured(std::string_view body, const NameMap& columns);

// Whether a specifier list holds a bracket that is not escaped with "'".
bool has_inner_bracket(std::string_view body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\'') {
      ++i;
    } else if (body[i] == '[') {
      return true;
    }
  }
  return false;
}

// One specifier: a keyword ("#This Row") stays; "@Col", "Col" and "[Col]" follow the column.
std::string rewrite_item(std::string_view item, const NameMap& columns) {
  if (item.empty() || item.front() == '#') return std::string(item);
  if (item.front() == '@') return "@" + rewrite_item(item.substr(1), columns);
  if (item.front() == '[') return rewrite_structured(item, columns);
  if (const std::string* now = find(columns, unescape_column(item))) return escape_column(*now);
  return std::string(item);
}

// A bracket "[…]" of a structured reference: one specifier, or a list of bracketed ones joined
// by "," or ":" ("[[#This Row],[Col]]", "[[Col1]:[Col2]]").
std::string rewrite_structured(std::string_view bracket, const NameMap& columns) {
  const bool closed = bracket.size() >= 2 && bracket.back() == ']';
  const std::string_view body = bracket.substr(1, bracket.size() - (closed ? 2 : 1));
  std::string out = "[";
  if (!has_inner_bracket(body) || body.front() == '@') {
    out += rewrite_item(body, columns);
  } else {
    for (std::size_t i = 0; i < body.size();) {
      if (body[i] != '[') {
        out += body[i++];
        continue;
      }
      const std::size_t end = bracket_end(body, i);
      out += rewrite_structured(body.substr(i, end - i), columns);
      i = end;
    }
  }
  if (closed) out += ']';
  return out;
}

bool is_other(const std::vector<Piece>& pieces, std::size_t i, std::string_view raw) {
  return i < pieces.size() && pieces[i].kind == PieceKind::kOther && pieces[i].raw == raw;
}

std::size_t skip_blanks(const std::vector<Piece>& pieces, std::size_t i) {
  while (is_other(pieces, i, " ")) ++i;
  return i;
}

bool is_closed_string(const Piece& p) {
  return p.kind == PieceKind::kString && p.raw.size() >= 2 && p.raw.back() == '"';
}

// Whether the piece is an operator that binds tighter than "&", so that joining the literals
// beside it would change what the formula computes ("1+"2"&"3"" is "33", not 24).
bool binds_tighter(const Piece& p) {
  return p.kind == PieceKind::kOther && p.raw.size() == 1 &&
         std::string_view("+-*/^%").find(p.raw.front()) != std::string_view::npos;
}

// The last piece of the chain of string literals joined by "&" (blanks allowed around it) that
// starts at piece `k`; `k` itself when no other literal is joined to it, or when an operator that
// binds tighter stands before or after the chain. A name split across such literals
// ("欧阳"&"明轩") is read, and rewritten, as the one text the chain makes.
std::size_t chain_end(const std::vector<Piece>& pieces, std::size_t k) {
  if (!is_closed_string(pieces[k])) return k;
  std::size_t last = k;
  for (std::size_t i = skip_blanks(pieces, k + 1); is_other(pieces, i, "&");) {
    const std::size_t next = skip_blanks(pieces, i + 1);
    if (next >= pieces.size() || !is_closed_string(pieces[next])) break;
    last = next;
    i = skip_blanks(pieces, next + 1);
  }
  if (last == k) return k;
  std::size_t before = k;
  while (before > 0 && is_other(pieces, before - 1, " ")) --before;
  if (before > 0 && binds_tighter(pieces[before - 1])) return k;
  const std::size_t after = skip_blanks(pieces, last + 1);
  if (after < pieces.size() && binds_tighter(pieces[after])) return k;
  return last;
}

// The text a chain of literals makes (pieces `first` to `last`).
std::string chain_text(const std::vector<Piece>& pieces, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i <= last; ++i) {
    if (pieces[i].kind == PieceKind::kString) out += unquote(pieces[i].raw);
  }
  return out;
}

// A chain whose text the replacer changes otherwise than its literals one by one (a name split
// across them): the one literal it becomes; none when the literals can be rewritten one by one.
std::optional<std::string> rewrite_chain(const std::vector<Piece>& pieces, std::size_t first,
                                         std::size_t last, const Replacer& literals) {
  std::string piecewise;
  for (std::size_t i = first; i <= last; ++i) {
    if (pieces[i].kind == PieceKind::kString) piecewise += literals(unquote(pieces[i].raw));
  }
  std::string joined = literals(chain_text(pieces, first, last));
  if (joined == piecewise) return std::nullopt;
  return quote(joined, '"');
}

// "Sheet1:Sheet3!" at piece `k`: the index of its second name, or none.
std::optional<std::size_t> unquoted_span(const std::vector<Piece>& pieces, std::size_t k) {
  if (k > 0 && is_other(pieces, k - 1, "!")) return std::nullopt;  // "Sheet1!A1:B2"
  if (!is_other(pieces, k + 1, ":") || k + 3 >= pieces.size()) return std::nullopt;
  if (pieces[k + 2].kind != PieceKind::kName || !is_other(pieces, k + 3, "!")) return std::nullopt;
  return k + 2;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string rewrite_formula(std::string_view f, const Replacer* literals,
                            const WorkbookRenames& renames) {
  std::string out;
  out.reserve(f.size());
  const std::vector<Piece> pieces = scan(f);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    const char next = k + 1 < pieces.size() ? pieces[k + 1].raw.front() : '\0';
    switch (p.kind) {
      case PieceKind::kString: {
        if (const std::size_t last = literals ? chain_end(pieces, k) : k; last > k) {
          if (auto joined = rewrite_chain(pieces, k, last, *literals)) {
            out += *joined;
            k = last;
            break;
          }
        }
        const std::string text = unquote(p.raw);
        const std::string now = literals ? (*literals)(text) : text;
        if (now == text) {
          out += p.raw;
        } else {
          out += quote(now, '"');
          if (p.raw.size() < 2 || p.raw.back() != '"') out.pop_back();  // left open as it was
        }
        break;
      }
      case PieceKind::kQuotedSheet:
        out += rename_sheets(p.raw, renames.sheets);
        break;
      case PieceKind::kBracket:
        // "[1]" names an external workbook; anything else is a structured reference's body.
        if (all_digits(p.raw.substr(1, p.raw.size() >= 2 ? p.raw.size() - 2 : 0))) {
          out += p.raw;
        } else {
          out += rewrite_structured(p.raw, renames.columns);
        }
        break;
      case PieceKind::kName:
        if (const auto second = unquoted_span(pieces, k)) {
          // A span of sheets is quoted as a whole once one of them needs quotes.
          const std::string* a = find(renames.sheets, p.raw);
          const std::string* b = find(renames.sheets, pieces[*second].raw);
          if (a || b) {
            out += quote(
                (a ? *a : std::string(p.raw)) + ":" + (b ? *b : std::string(pieces[*second].raw)),
                '\'');
            k = *second;
            break;
          }
        }
        if (next == '!') {
          const std::string* now = find(renames.sheets, p.raw);
          out += now ? quote(*now, '\'') : std::string(p.raw);
        } else {
          const std::string* now = find(renames.names, p.raw);
          if (now) {
            out += *now;
          } else {
            out += p.raw;
          }
        }
        break;
      case PieceKind::kOther:
        out += p.raw;
        break;
    }
  }
  return out;
}

std::vector<std::string> formula_string_literals(std::string_view formula) {
  std::vector<std::string> out;
  if (formula.find('"') == std::string_view::npos) return out;
  const std::vector<Piece> pieces = scan(formula);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].kind != PieceKind::kString) continue;
    const std::size_t last = chain_end(pieces, k);
    out.push_back(last > k ? chain_text(pieces, k, last) : unquote(pieces[k].raw));
    k = last;
  }
  return out;
}

}  // namespace qr
