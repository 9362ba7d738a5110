#include "formats/xlsx_formula.h"

#include <cctype>
#include <optional>
#include <utility>

#include "formats/xlsx_cells.h"

namespace qr {
namespace {

// Whether a character can stand in an unquoted name, reference or number.
bool name_char(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_' || c == '.' || c == '\\' || c == '$';
}

enum class PieceKind {
  kString,   // "…", the raw text with its quotes
  kQuoted,   // '…', a quoted sheet name, span of sheets or external reference
  kBracket,  // […], a structured reference's body or another workbook's index or file name
  kName,     // an unquoted name, reference, function or number
  kError,    // an error value (#REF!, #N/A, #DIV/0!)
  kOther,    // an operator, a separator, a blank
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

// The end of an error value starting with "#" at `i` ("#N/A", "#DIV/0!", "#NAME?").
std::size_t error_end(std::string_view f, std::size_t i) {
  std::size_t j = i + 1;
  while (j < f.size() &&
         (std::isalnum(static_cast<unsigned char>(f[j])) || f[j] == '/' || f[j] == '_')) {
    ++j;
  }
  if (j < f.size() && (f[j] == '!' || f[j] == '?')) ++j;
  return j;
}

std::vector<Piece> scan(std::string_view f) {
  std::vector<Piece> out;
  for (std::size_t i = 0; i < f.size();) {
    const char c = f[i];
    std::size_t end = i + 1;
    PieceKind kind = PieceKind::kOther;
    if (c == '"' || c == '\'') {
      kind = c == '"' ? PieceKind::kString : PieceKind::kQuoted;
      end = quoted_end(f, i);
    } else if (c == '[') {
      kind = PieceKind::kBracket;
      end = bracket_end(f, i);
    } else if (c == '#' && i + 1 < f.size() && std::isalpha(static_cast<unsigned char>(f[i + 1]))) {
      kind = PieceKind::kError;
      end = error_end(f, i);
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

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A number constant: digits with at most one point ("1.5E+3" scans as "1.5E", "+", "3").
bool is_number(std::string_view s) {
  return s.find_first_of("0123456789") != std::string_view::npos &&
         s.find_first_not_of("0123456789.") == std::string_view::npos &&
         s.find('.') == s.rfind('.');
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

using ColumnFn = std::function<std::optional<std::string>(std::string_view)>;

std::string rewrite_structured(std::string_view bracket, const ColumnFn& columns);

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
std::string rewrite_item(std::string_view item, const ColumnFn& columns) {
  if (item.empty() || item.front() == '#') return std::string(item);
  if (item.front() == '@') return "@" + rewrite_item(item.substr(1), columns);
  if (item.front() == '[') return rewrite_structured(item, columns);
  if (auto now = columns(unescape_column(item))) return escape_column(*now);
  return std::string(item);
}

// A bracket "[…]" of a structured reference: one specifier, or a list of bracketed ones joined
// by "," or ":" ("[[#This Row],[Col]]", "[[Col1]:[Col2]]").
std::string rewrite_structured(std::string_view bracket, const ColumnFn& columns) {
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

bool is_name(const std::vector<Piece>& pieces, std::size_t i) {
  return i < pieces.size() && pieces[i].kind == PieceKind::kName;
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

// The sheet part of a reference, before its "!": the workbook it lies in and its sheet or span of
// sheets, as read from pieces `first` to `last`.
struct Reference {
  std::size_t first = 0, last = 0;
  bool quoted = false;
  bool bracketed = false;  // the workbook is named in brackets ("[1]", "[名单.xlsx]", "[0]")
  std::string path;        // before the brackets, quoted form only
  std::string book;        // an external link's index or a file name; "0" is the workbook itself
  std::vector<std::string> sheets;  // none ("[1]!Name"), one, or a span's two

  bool external() const { return bracketed && book != "0"; }
};

void split_sheets(std::string_view text, Reference& r) {
  if (text.empty()) return;
  const std::size_t colon = text.find(':');
  r.sheets.emplace_back(text.substr(0, colon));
  if (colon != std::string_view::npos) r.sheets.emplace_back(text.substr(colon + 1));
}

// "'…'!": its path, workbook and sheets; none when its brackets are not closed.
std::optional<Reference> quoted_reference(const std::vector<Piece>& pieces, std::size_t k) {
  Reference r;
  r.first = r.last = k;
  r.quoted = true;
  const std::string text = unquote(pieces[k].raw);
  std::string_view rest = text;
  if (const std::size_t open = text.find('['); open != std::string::npos) {
    const std::size_t close = text.find(']', open);
    if (close == std::string::npos) return std::nullopt;
    r.bracketed = true;
    r.path = text.substr(0, open);
    r.book = text.substr(open + 1, close - open - 1);
    rest = std::string_view(text).substr(close + 1);
  }
  split_sheets(rest, r);
  return r;
}

// The reference whose sheet part starts at piece `k` and ends right before a "!", or none.
std::optional<Reference> reference_at(const std::vector<Piece>& pieces, std::size_t k) {
  const Piece& p = pieces[k];
  if (p.kind == PieceKind::kQuoted) {
    if (!is_other(pieces, k + 1, "!")) return std::nullopt;
    return quoted_reference(pieces, k);
  }
  Reference r;
  r.first = r.last = k;
  std::size_t i = k;
  if (p.kind == PieceKind::kBracket) {
    if (p.raw.size() < 2 || p.raw.back() != ']') return std::nullopt;
    r.bracketed = true;
    r.book = std::string(p.raw.substr(1, p.raw.size() - 2));
    if (is_other(pieces, k + 1, "!")) return r;  // "[1]!Name"
    i = k + 1;
  } else if (p.kind != PieceKind::kName || (k > 0 && is_other(pieces, k - 1, "!"))) {
    return std::nullopt;  // after "Sheet1!", a name or a cell
  }
  if (!is_name(pieces, i)) return std::nullopt;
  if (is_other(pieces, i + 1, "!")) {
    r.last = i;
    r.sheets.emplace_back(pieces[i].raw);
    return r;
  }
  if (is_other(pieces, i + 1, ":") && is_name(pieces, i + 2) && is_other(pieces, i + 3, "!")) {
    r.last = i + 2;
    r.sheets = {std::string(pieces[i].raw), std::string(pieces[i + 2].raw)};
    return r;
  }
  return std::nullopt;
}

// Whether a file name can stand unquoted in brackets.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name.find_first_of(" '[]!()-+,;&") == std::string_view::npos;
}

// A renamed name: a planned defined name is always valid, a pivot field's may need quotes.
std::string quoted_if_needed(const std::string& name) {
  return is_valid_defined_name(name) ? name : quote(name, '\'');
}

class FormulaWriter {
 public:
  FormulaWriter(std::string_view formula, const FormulaRewrite& how)
      : pieces_(scan(formula)), how_(how) {}

  std::string run(std::size_t size_hint) {
    out_.reserve(size_hint);
    for (std::size_t k = 0; k < pieces_.size(); ++k) k = piece(k);
    return std::move(out_);
  }

 private:
  // Writes the piece at `k` (with those it belongs with); the last piece written.
  std::size_t piece(std::size_t k) {
    const Piece& p = pieces_[k];
    if (after_bang_ && is_other(pieces_, k, "!")) {
      out_ += p.raw;  // the name after it belongs to the reference's workbook
      return k;
    }
    const std::optional<FormulaName> after_bang = std::exchange(after_bang_, std::nullopt);
    if (p.kind == PieceKind::kString) return literal(k);
    if (p.kind == PieceKind::kQuoted || p.kind == PieceKind::kBracket ||
        p.kind == PieceKind::kName) {
      if (auto r = reference_at(pieces_, k)) return reference(*r);
    }
    if (p.kind == PieceKind::kBracket) {
      out_ += rewrite_structured(p.raw, column_fn());
    } else if (p.kind == PieceKind::kQuoted) {
      // A quoted name that is no sheet: a pivot field's, in a calculated field's formula.
      const auto now = renamed(FormulaName::kName, unquote(p.raw));
      out_ += now ? quoted_if_needed(*now) : std::string(p.raw);
    } else if (p.kind == PieceKind::kName) {
      name(k, after_bang);
    } else {
      out_ += p.raw;
    }
    return k;
  }

  std::string text(std::string_view t) const {
    return how_.text ? (*how_.text)(t) : std::string(t);
  }

  std::optional<std::string> renamed(FormulaName kind, std::string_view name) const {
    if (!how_.names) return std::nullopt;
    auto now = how_.names(kind, name);
    if (now && *now == name) return std::nullopt;
    return now;
  }

  ColumnFn column_fn() const {
    return [this](std::string_view c) { return renamed(FormulaName::kColumn, c); };
  }

  std::size_t literal(std::size_t k);
  // Writes a literal whose text is now `now`.
  void single_literal(const Piece& p, const std::string& now);
  std::size_t reference(const Reference& r);
  void name(std::size_t k, std::optional<FormulaName> after_bang);

  std::vector<Piece> pieces_;
  const FormulaRewrite& how_;
  std::string out_;
  // The kind of a name right after a reference's "!": a name of that sheet's workbook.
  std::optional<FormulaName> after_bang_;
};

std::size_t FormulaWriter::literal(std::size_t k) {
  const std::size_t last = how_.text ? chain_end(pieces_, k) : k;
  if (last > k) {
    std::vector<std::string> each;  // the chain's literals, replaced one by one
    std::string piecewise;
    for (std::size_t i = k; i <= last; ++i) {
      if (pieces_[i].kind != PieceKind::kString) continue;
      each.push_back(text(unquote(pieces_[i].raw)));
      piecewise += each.back();
    }
    // A name split across the literals is replaced only in the text they make together.
    if (std::string joined = text(chain_text(pieces_, k, last)); joined != piecewise) {
      out_ += quote(joined, '"');
      return last;
    }
    std::size_t n = 0;
    for (std::size_t i = k; i <= last; ++i) {
      if (pieces_[i].kind == PieceKind::kString) {
        single_literal(pieces_[i], each[n++]);
      } else {
        out_ += pieces_[i].raw;
      }
    }
    return last;
  }
  const Piece& p = pieces_[k];
  single_literal(p, how_.text ? text(unquote(p.raw)) : unquote(p.raw));
  return k;
}

void FormulaWriter::single_literal(const Piece& p, const std::string& now) {
  const std::string old = unquote(p.raw);
  if (now == old) {
    out_ += p.raw;
  } else if (is_exact_cell_number(now) && !general_number_text(old) && is_closed_string(p)) {
    out_ += now;  // a number restored
  } else {
    out_ += quote(now, '"');
    if (!is_closed_string(p)) out_.pop_back();  // left open as it was
  }
}

std::size_t FormulaWriter::reference(const Reference& r) {
  const bool external = r.external();
  Reference now = r;
  bool changed = false;
  if (!r.path.empty()) now.path = text(r.path);
  if (!r.book.empty() && !all_digits(r.book)) now.book = text(r.book);
  changed = now.path != r.path || now.book != r.book;
  for (std::string& sheet : now.sheets) {
    if (auto n = renamed(external ? FormulaName::kExternalSheet : FormulaName::kSheet, sheet)) {
      sheet = std::move(*n);
      changed = true;
    }
  }
  after_bang_ = external ? FormulaName::kExternalName : FormulaName::kName;
  if (!changed) {
    for (std::size_t i = r.first; i <= r.last; ++i) out_ += pieces_[i].raw;
    return r.last;
  }
  std::string inner = now.path;
  if (r.bracketed) inner += "[" + now.book + "]";
  bool quoted = !now.path.empty() || (r.bracketed && !plain_file_name(now.book));
  for (std::size_t i = 0; i < now.sheets.size(); ++i) {
    if (i > 0) inner += ':';
    inner += now.sheets[i];
    quoted = quoted || sheet_name_needs_quotes(now.sheets[i]);
  }
  out_ += quoted ? quote(inner, '\'') : inner;
  return r.last;
}

void FormulaWriter::name(std::size_t k, std::optional<FormulaName> after_bang) {
  const std::string_view raw = pieces_[k].raw;
  // A row ("1:3", "Sheet1!1:1") is no number constant.
  const bool in_range = (k > 0 && is_other(pieces_, k - 1, ":")) || is_other(pieces_, k + 1, ":");
  if (!after_bang && !in_range && is_number(raw)) {
    const std::string now = text(raw);
    out_ += now == raw ? std::string(raw) : quote(now, '"');
    return;
  }
  const FormulaName kind = after_bang.value_or(FormulaName::kName);
  if (auto now = renamed(kind, raw)) {
    out_ += quoted_if_needed(*now);
  } else {
    out_ += raw;
  }
}

std::optional<std::string> find_in(const NameMap& m, std::string_view key) {
  auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::string rewrite_formula(std::string_view formula, const FormulaRewrite& how) {
  return FormulaWriter(formula, how).run(formula.size());
}

std::string rewrite_formula(std::string_view formula, const Replacer* literals,
                            const WorkbookRenames& renames) {
  return rewrite_formula(formula, FormulaRewrite{literals, planned_names(renames)});
}

FormulaNameFn planned_names(const WorkbookRenames& renames) {
  return [&renames](FormulaName kind, std::string_view name) -> std::optional<std::string> {
    switch (kind) {
      case FormulaName::kSheet:
        return find_in(renames.sheets, name);
      case FormulaName::kExternalSheet:
        return find_in(renames.external_sheets, name);
      case FormulaName::kName:
        return find_in(renames.names, name);
      case FormulaName::kExternalName:
        return find_in(renames.external_names, name);
      case FormulaName::kColumn:
        return find_in(renames.columns, name);
    }
    return std::nullopt;
  };
}

FormulaNameFn pivot_field_names(const Replacer& replacer) {
  return [&replacer](FormulaName kind, std::string_view name) -> std::optional<std::string> {
    if (kind != FormulaName::kName) return std::nullopt;
    return replacer(name);
  };
}

FormulaNameFn external_book_names(const WorkbookRenames& renames) {
  return [&renames](FormulaName kind, std::string_view name) -> std::optional<std::string> {
    switch (kind) {
      case FormulaName::kSheet:
      case FormulaName::kExternalSheet:
        return find_in(renames.external_sheets, name);
      case FormulaName::kName:
      case FormulaName::kExternalName:
        return find_in(renames.external_names, name);
      case FormulaName::kColumn:
        return std::nullopt;
    }
    return std::nullopt;
  };
}

FormulaNameFn replaced_names(const Replacer& replacer, OwnNames own) {
  return [&replacer, own](FormulaName kind, std::string_view name) -> std::optional<std::string> {
    const bool kept = own == OwnNames::kKept;
    switch (kind) {
      case FormulaName::kSheet:
        if (kept) return std::nullopt;
        [[fallthrough]];
      case FormulaName::kExternalSheet:
      case FormulaName::kColumn:
        return replacer(name);
      case FormulaName::kName:
        if (kept) return std::nullopt;
        [[fallthrough]];
      case FormulaName::kExternalName:
        return replaced_defined_name(name, replacer);
    }
    return std::nullopt;
  };
}

std::vector<std::string> formula_texts(std::string_view formula, OwnNames own) {
  std::vector<std::string> out;
  const Replacer record = [&out](std::string_view t) {
    if (!t.empty()) out.emplace_back(t);
    return std::string(t);
  };
  const FormulaNameFn names = [&out, own](FormulaName kind,
                                          std::string_view name) -> std::optional<std::string> {
    const bool own_name = kind == FormulaName::kSheet || kind == FormulaName::kName;
    if (own == OwnNames::kKept && own_name) return std::nullopt;
    const bool defined = kind == FormulaName::kName || kind == FormulaName::kExternalName;
    out.push_back(defined ? decode_defined_name(name) : std::string(name));
    return std::nullopt;
  };
  (void)rewrite_formula(formula, FormulaRewrite{&record, names});  // read for its texts only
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
