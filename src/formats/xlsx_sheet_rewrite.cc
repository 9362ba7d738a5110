/*
 * Copies a worksheet's XML event by event into a new string, holding back each `c` element until
 * its end tag because the `t` on its start tag can depend on the value that follows.
 * transform_worksheet_xml does the buffering and hands the finished cell to CellWriter, which
 * locates its children, gathers the wanted edits in a CellChange and then replays the events with
 * those edits applied. Cells without an edit are copied from their raw bytes. Outside the cells,
 * an inline string goes through flush_xlsx_container, and other events through the place writer
 * when there is one.
 */
#include "formats/xlsx_sheet_rewrite.h"

#include <charconv>
#include <optional>
#include <vector>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/xlsx_formula.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

// Where a cell's children are among its buffered events (the start tag first).
struct CellLayout {
  // Set by an empty `f` element as well, so a cell that only points at a shared formula still
  // counts as a formula cell.
  bool has_formula = false;
  std::vector<std::size_t> formula_texts;  // character data directly inside `f`
  std::vector<std::size_t> value_texts;    // character data directly inside `v`
  // Indexes of the start and end tags. An end stays unset when the cell breaks off before it, so
  // test it before using the range.
  std::optional<std::size_t> v_start, v_end, is_start, is_end;
};

// `end` is one past the last child event, which leaves out the cell's own end tag. Depth is
// counted from the cell: text is recorded only at depth 1, so the `t` inside an `is` is never
// taken for a value.
CellLayout lay_out(const std::vector<XmlEvent>& cell, std::size_t end) {
  CellLayout l;
  int depth = 0;
  std::string_view child;  // the local name of the open child element
  for (std::size_t i = 1; i < end; ++i) {
    const XmlEvent& e = cell[i];
    if (e.kind == XmlEventKind::kStart) {
      if (depth++ == 0) {
        child = xml_local_name(e.name);
        if (child == "f") l.has_formula = true;
        if (child == "v") l.v_start = i;
        if (child == "is") l.is_start = i;
      }
    } else if (e.kind == XmlEventKind::kEnd) {
      if (--depth == 0) {
        if (child == "v") l.v_end = i;
        if (child == "is") l.is_end = i;
        child = {};
      }
    } else if (e.kind == XmlEventKind::kEmpty) {
      if (depth == 0 && xml_local_name(e.name) == "f") l.has_formula = true;
    } else if (e.kind == XmlEventKind::kText && depth == 1) {
      if (child == "f") l.formula_texts.push_back(i);
      if (child == "v") l.value_texts.push_back(i);
    }
  }
  return l;
}

// Character data may arrive in several events, for instance around a comment. Joining the decoded
// pieces lets the replacer see a match that spans them.
std::string joined_text(const std::vector<XmlEvent>& cell, const std::vector<std::size_t>& at) {
  std::string out;
  for (const std::size_t i : at) out += xml_value_text(cell[i].raw);
  return out;
}

// What a cell's rewrite changes.
struct CellChange {
  enum class Value {
    kKeep,
    kValueText,      // the text of `v` becomes `value`
    kValueToInline,  // `v` gives way to an inline string holding `value`
    kReplaceInline,  // `is` gives way to the bytes in `value`
  };
  // Formula and value are decided separately, so one cell can have both replaced in the same pass.
  std::optional<std::string> formula;
  std::optional<std::string> type;  // the new `t`; empty: none
  Value how = Value::kKeep;
  std::string value;

  // A `type` holding an empty string counts as a change, since it asks for `t` to be removed; only
  // an unset optional means the attribute stays.
  bool any() const { return formula || type || how != Value::kKeep; }
};

// Keeps the colon so the result can be put straight before a local name: `x:c` gives `x:`, and `c`
// gives an empty prefix. New elements thus land in the cell's own namespace.
std::string_view prefix_of(std::string_view qname) {
  const std::size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon + 1);
}

// The cell's start tag with its `t` attribute set to `type` (left out when empty).
std::string cell_start_tag(const XmlEvent& start, std::string_view type) {
  std::string_view body = start.body;
  std::string kept;
  XmlAttributes attrs(body);
  XmlAttribute a;
  std::size_t copied = 0;
  while (attrs.next(&a)) {
    if (a.name != "t") continue;
    // The views from XmlAttributes point into `body`, so subtracting pointers gives offsets. With
    // ` r="A1" t="s" s="2"`, the space before `t` is dropped too, leaving ` r="A1" s="2"`, and the
    // new `t` is then added at the end.
    std::size_t from = static_cast<std::size_t>(a.name.data() - body.data());
    while (from > copied && (body[from - 1] == ' ' || body[from - 1] == '\t' ||
                             body[from - 1] == '\n' || body[from - 1] == '\r')) {
      --from;
    }
    kept.append(body.substr(copied, from - copied));
    // The extra 1 steps over the closing quote, which `raw_value` does not include.
    copied = static_cast<std::size_t>(a.raw_value.data() - body.data()) + a.raw_value.size() + 1;
  }
  kept.append(body.substr(std::min(copied, body.size())));
  std::string out = "<" + std::string(start.name) + kept;
  if (!type.empty()) out += message(" t=\"{}\"", type);
  return out + ">";
}

// Works out and writes the changes of one buffered cell at a time. It keeps a reference to the
// SheetRewrite, which must outlive it.
class CellWriter {
 public:
  explicit CellWriter(const SheetRewrite& r) : r_(r) {}

  // `closed` is false when the input ended inside the cell; then the last event is ordinary
  // content and no end tag is written. Changes are judged on decoded text, so a different spelling
  // of an entity alone does not cause a rewrite.
  void flush(const std::vector<XmlEvent>& cell, bool closed, std::string& out) {
    const std::size_t end = closed ? cell.size() - 1 : cell.size();
    const CellLayout l = lay_out(cell, end);
    CellChange change;
    if (!l.formula_texts.empty()) {
      const std::string old = joined_text(cell, l.formula_texts);
      std::string now = rewrite_formula(old, &r_.replacer, r_.renames);
      if (now != old) change.formula = std::move(now);
    }
    value_change(cell, l, change);
    if (!change.any()) {
      for (const XmlEvent& e : cell) out += e.raw;
      return;
    }
    write(cell, end, l, change, out);
    if (closed) out += cell.back().raw;
  }

 private:
  void value_change(const std::vector<XmlEvent>& cell, const CellLayout& l, CellChange& c) const;
  void shared_change(const std::vector<XmlEvent>& cell, const CellLayout& l, CellChange& c) const;
  void inline_change(const std::vector<XmlEvent>& cell, const CellLayout& l, CellChange& c) const;
  void write(const std::vector<XmlEvent>& cell, std::size_t end, const CellLayout& l,
             const CellChange& c, std::string& out) const;

  const SheetRewrite& r_;
};

// Picks the edit by what the cell holds according to its attributes and the date styles. A kNone
// cell keeps its value, though flush may still change its formula.
void CellWriter::value_change(const std::vector<XmlEvent>& cell, const CellLayout& l,
                              CellChange& c) const {
  switch (cell_value_of(cell.front().body, r_.styles)) {
    case CellValue::kSharedString:
      return shared_change(cell, l, c);
    case CellValue::kInlineString:
      return inline_change(cell, l, c);
    case CellValue::kText: {
      if (l.value_texts.empty()) return;
      const std::string old = joined_text(cell, l.value_texts);
      std::string now = r_.replacer(old);
      if (now == old) return;
      // Dropping `t` turns a formula's text result back into a number. This needs the old text to
      // be no number: a result that was already the text "12" and becomes "13" stays text.
      if (l.has_formula && is_exact_cell_number(now) && !general_number_text(old)) c.type = "";
      c.how = CellChange::Value::kValueText;
      c.value = std::move(now);
      return;
    }
    case CellValue::kNumber: {
      if (l.value_texts.empty()) return;
      // The replacer gets the number as General-format text, not the stored digits, and its answer
      // is compared with that same text. A mere difference in spelling between the two therefore
      // leaves the cell alone.
      const auto number = general_number_text(joined_text(cell, l.value_texts));
      if (!number) return;
      std::string now = r_.replacer(*number);
      if (now == *number) return;
      // A formula keeps its cell; its result becomes text. A typed number gives way to a string.
      const bool formula = l.has_formula;
      // write() replaces everything from `v_start` to `v_end` for a typed number, so both must
      // exist. The formula case only swaps text and does not need them.
      if (!formula && !l.v_end) return;
      c.type = formula ? "str" : "inlineStr";
      c.how = formula ? CellChange::Value::kValueText : CellChange::Value::kValueToInline;
      c.value = std::move(now);
      return;
    }
    case CellValue::kNone:
      return;
  }
}

// A shared string cell becomes a number when its string was restored to one.
void CellWriter::shared_change(const std::vector<XmlEvent>& cell, const CellLayout& l,
                               CellChange& c) const {
  std::size_t index = 0;
  const std::string text = joined_text(cell, l.value_texts);
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
  // The whole text must be an index; empty text, a sign, spaces or trailing characters leave the
  // cell as it is.
  if (ec != std::errc() || ptr != text.data() + text.size()) return;
  auto it = r_.shared_numbers.find(index);
  if (it == r_.shared_numbers.end()) return;
  // With 7 mapped to "1250", `<c r="B2" t="s"><v>7</v></c>` becomes `<c r="B2"><v>1250</v></c>`.
  // Were `t` left in place, 1250 would be read as a string index.
  c.type = "";
  c.how = CellChange::Value::kValueText;
  c.value = it->second;
}

// An inline string is rewritten run by run, or becomes a number when it was restored to one.
void CellWriter::inline_change(const std::vector<XmlEvent>& cell, const CellLayout& l,
                               CellChange& c) const {
  if (!l.is_start || !l.is_end) return;
  // Both tags are included, as flush_xlsx_container expects, hence the + 1 on the end.
  const std::vector<XmlEvent> is(cell.begin() + *l.is_start, cell.begin() + *l.is_end + 1);
  ContainerTexts texts;
  std::string bytes;
  (void)flush_xlsx_container(is, r_.replacer, bytes, &texts);  // writes to memory only
  if (!texts.changed) return;
  c.how = CellChange::Value::kReplaceInline;
  // The inline string stays a string unless the new text is an exact number and the old text was
  // none. Otherwise text that merely looked numeric would change its cell type.
  if (!is_exact_cell_number(texts.after) || general_number_text(texts.before)) {
    c.value = std::move(bytes);
    return;
  }
  const std::string_view p = prefix_of(cell.front().name);
  c.type = "";
  c.value = message("<{}v>", p);
  append_escaped_xml_text(c.value, texts.after);
  c.value += message("</{}v>", p);
}

// Replays the events between the cell's tags, putting each replacement where the first replaced
// event stood and skipping the rest. The caller writes the end tag.
void CellWriter::write(const std::vector<XmlEvent>& cell, std::size_t end, const CellLayout& l,
                       const CellChange& c, std::string& out) const {
  using Value = CellChange::Value;
  const std::string_view p = prefix_of(cell.front().name);
  out += c.type ? cell_start_tag(cell.front(), *c.type) : std::string(cell.front().raw);
  const auto first_of = [](const std::vector<std::size_t>& v, std::size_t i) {
    return !v.empty() && v.front() == i;
  };
  const auto in = [](const std::vector<std::size_t>& v, std::size_t i) {
    return std::find(v.begin(), v.end(), i) != v.end();
  };
  for (std::size_t i = 1; i < end; ++i) {
    if (c.formula && in(l.formula_texts, i)) {
      if (first_of(l.formula_texts, i)) append_escaped_xml_text(out, *c.formula);
      continue;
    }
    if (c.how == Value::kValueText && in(l.value_texts, i)) {
      if (first_of(l.value_texts, i)) append_escaped_xml_text(out, c.value);
      continue;
    }
    // A typed 42 replaced by "N1" goes from `<v>42</v>` to an `is` element holding a `t` with
    // "N1", matching the `inlineStr` type set in value_change.
    if (c.how == Value::kValueToInline && i >= *l.v_start && i <= *l.v_end) {
      if (i == *l.v_start) {
        out += message("<{}is>", p);
        append_preserve_start_tag(out, std::string(p) + "t");
        append_escaped_xml_text(out, c.value);
        out += message("</{}t></{}is>", p, p);
      }
      continue;
    }
    if (c.how == Value::kReplaceInline && i >= *l.is_start && i <= *l.is_end) {
      if (i == *l.is_start) out += c.value;
      continue;
    }
    out += cell[i].raw;
  }
}

}  // namespace

// Any reader error fails the whole sheet, so no partial output is returned.
Result<std::string> transform_worksheet_xml(std::string_view xml, const SheetRewrite& rewrite) {
  XmlReader reader(xml, XmlTags::kForRewrite);
  std::optional<XmlPlaceWriter> places;
  if (rewrite.places && !rewrite.places->empty()) places.emplace(*rewrite.places);
  CellWriter cells(rewrite);
  std::string out;
  out.reserve(xml.size() + xml.size() / 8);
  std::vector<XmlEvent> cell;       // the open cell's events, its start tag first
  std::size_t cell_depth = 0;       // the reader's depth inside the open cell's start tag
  std::vector<XmlEvent> container;  // an inline string outside any cell
  while (true) {
    auto event = reader.next();
    if (!event) return Err(message("解析 XLSX XML 失败: {}", event.error()));
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    if (!cell.empty()) {
      cell.push_back(e);
      // The depth after the end tag is one less than it was inside the start tag: a cell entered
      // at depth 4 ends when the reader is back at 3. Comparing depths rather than names keeps a
      // nested element called `c` from ending the cell early.
      if (e.kind == XmlEventKind::kEnd && reader.depth() + 1 == cell_depth) {
        cells.flush(cell, /*closed=*/true, out);
        cell.clear();
      }
      continue;
    }
    if (!container.empty()) {
      container.push_back(e);
      if (is_local(e, XmlEventKind::kEnd, "is")) {
        QR_TRY(flush_xlsx_container(container, rewrite.replacer, out));
        container.clear();
      }
      continue;
    }
    if (is_local(e, XmlEventKind::kStart, "c")) {
      cell.push_back(e);
      cell_depth = reader.depth();
      continue;
    }
    if (is_local(e, XmlEventKind::kStart, "is")) {
      container.push_back(e);
      continue;
    }
    if (places) {
      places->write(out, e);
    } else {
      out += e.raw;
    }
  }
  // Input that ends inside a cell or inline string still has its buffered events written, so that
  // content is not lost.
  if (!cell.empty()) cells.flush(cell, /*closed=*/false, out);
  if (!container.empty()) QR_TRY(flush_xlsx_container(container, rewrite.replacer, out));
  // Checked on the finished output, so it covers copied bytes as well as replacements.
  if (!is_valid_utf8(out)) return Err(message("XLSX UTF-8 编码失败: {}", kNotUtf8Cause));
  return out;
}

}  // namespace qr
