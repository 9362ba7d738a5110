/*
 * Rewrites values that a workbook caches outside its own cells: pivot cache records, pivot cache
 * definitions and the cells of external links. The transforms run reader events into an output
 * string and return a parse error or the result of a UTF-8 check. When a cache has records,
 * transform_pivot_records_xml goes first, because the column types it gathers let
 * transform_pivot_cache_xml write type flags that fit values turned from number to text or back.
 * replace_cached_value makes that choice of text and type for pivot values and external cells
 * alike.
 */
#include "formats/xlsx_caches.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <utility>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/xlsx_cells.h"
#include "formats/xlsx_formula.h"
#include "formats/xml_places.h"
#include "formats/xml_reader.h"
#include "formats/xml_writer.h"

namespace qr {
namespace {

using AttributeValues = std::vector<std::pair<std::string_view, std::string>>;

// The colon is part of the result, so it can be put straight before a new local name: "x:n" gives
// "x:", and a name without a prefix gives an empty view.
std::string_view prefix_of(std::string_view qname) {
  const std::size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon + 1);
}

// Matches by local name, whatever the prefix, and returns the first match decoded. Null means the
// attribute is absent, which differs from present but empty.
std::optional<std::string> attribute(std::string_view body, std::string_view local) {
  XmlAttributes attrs(body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    if (xml_local_name(a.name) == local) return xml_value_text(a.raw_value);
  }
  return std::nullopt;
}

// Writes the start or empty tag `e` as `local` (its prefix kept): the attributes `set` names get
// its values (those it names that the tag lacks are added at the end), those `drop` names are
// left out, and every other one is written as read.
void write_tag(std::string& out, const XmlEvent& e, std::string_view local,
               const AttributeValues& set, std::span<const std::string_view> drop = {}) {
  out += '<';
  out += prefix_of(e.name);
  out += local;
  std::vector<bool> used(set.size(), false);
  const auto write_attribute = [&out](std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_escaped_xml_text(out, value);
    out += '"';
  };
  XmlAttributes attrs(e.body);
  XmlAttribute a;
  while (attrs.next(&a)) {
    const std::string_view name = xml_local_name(a.name);
    // Dropping comes before the lookup in `set` and leaves `used` false, so a name in both lists
    // loses its old attribute and is added again at the end with the new value.
    if (std::find(drop.begin(), drop.end(), name) != drop.end()) continue;
    auto it = std::find_if(set.begin(), set.end(), [&](const auto& s) { return s.first == name; });
    if (it != set.end()) {
      used[static_cast<std::size_t>(it - set.begin())] = true;
      write_attribute(a.name, it->second);
    } else {
      // Decoded first because write_attribute escapes what it is given; the raw value would have
      // its references escaped a second time.
      write_attribute(a.name, xml_value_text(a.raw_value));
    }
  }
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (!used[i]) write_attribute(set[i].first, set[i].second);
  }
  out += e.kind == XmlEventKind::kEmpty ? "/>" : ">";
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). A three-byte character adds
// 1, so 100 of them count as 100, not 300.
std::size_t code_points(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Closing tags of elements whose start tag was written under another name.
class RenamedEnds {
 public:
  // `depth` is the reader's depth just inside the element. Elements close in reverse order, so the
  // last entry is the one to match.
  void push(std::size_t depth, std::string qname) { open_.emplace_back(depth, std::move(qname)); }
  // Writes the end tag under its new name when it closes a renamed element; false otherwise.
  bool write(std::string& out, std::size_t depth_after_end) {
    // After an end event the reader is one level further out: an element pushed at depth 4 is
    // closed by the end that leaves depth 3.
    if (open_.empty() || open_.back().first != depth_after_end + 1) return false;
    out += "</" + open_.back().second + ">";
    open_.pop_back();
    return true;
  }

 private:
  std::vector<std::pair<std::size_t, std::string>> open_;
};

// The elements that carry a value themselves. `x` is left out: it is an index to a shared item, so
// its number must not go through the replacer.
constexpr std::array<std::string_view, 6> kValueElements = {"s", "n", "b", "d", "e", "m"};

bool is_value_element(std::string_view local) {
  return std::find(kValueElements.begin(), kValueElements.end(), local) != kValueElements.end();
}

// Writes one cached value element (`s`, `n`, … with its `v`) rewritten, and counts what it holds
// in `types` when given.
void write_value(std::string& out, const XmlEvent& e, std::size_t depth, const Replacer& replacer,
                 PivotFieldTypes* types, RenamedEnds& ends) {
  const std::string_view local = xml_local_name(e.name);
  const auto stored = attribute(e.body, "v");
  std::optional<CachedValue> now;
  // The other kinds, such as booleans and dates, keep their value and type; they are still counted
  // below.
  if (stored && (local == "s" || local == "n")) {
    now = replace_cached_value(local == "n", *stored, replacer);
  }
  const std::string_view written = now ? (now->number ? "n" : "s") : local;
  AttributeValues set;
  if (now) set.emplace_back("v", now->text);
  if (auto caption = attribute(e.body, "c"); caption && written == "s") {
    if (std::string c = replacer(*caption); c != *caption) set.emplace_back("c", std::move(c));
  }
  if (types) {
    // Counts the value as it will be written, so the flags describe the output. A number replaced
    // by text is counted under `s` and sets `retyped`.
    types->add(written, now ? std::string_view(now->text) : std::string_view(stored.value_or("")));
    if (written != local) types->retyped = true;
  }
  // A changed value has put `v` in `set`, so an element that needs a new name does not take this
  // raw path.
  if (set.empty()) {
    out += e.raw;
    return;
  }
  write_tag(out, e, written, set);
  // An empty tag has no end tag to rename, and an unchanged name can use its end as read.
  if (e.kind == XmlEventKind::kStart && written != local) {
    ends.push(depth, std::string(prefix_of(e.name)) + std::string(written));
  }
}

// The whole list is dropped from the old tag before new flags are added, so a flag that is back at
// its default does not linger.
constexpr std::string_view kTypeFlags[] = {"containsSemiMixedTypes",
                                           "containsNonDate",
                                           "containsDate",
                                           "containsString",
                                           "containsBlank",
                                           "containsMixedTypes",
                                           "containsNumber",
                                           "containsInteger",
                                           "minValue",
                                           "maxValue",
                                           "longText"};

// The type flags of a field that holds `t`, those that differ from the format's defaults (text
// and other values that are no date, nothing else).
AttributeValues type_flags(const PivotFieldTypes& t) {
  AttributeValues out;
  // The bools add as 0 or 1. Blanks are not counted, so a field of text and blanks gives 1 and is
  // not marked as mixed.
  const int kinds = t.text + t.number + t.boolean + t.date + t.error;
  if (!(t.text || t.blank || t.boolean || t.error)) out.emplace_back("containsSemiMixedTypes", "0");
  if (!(t.text || t.number || t.boolean || t.error)) out.emplace_back("containsNonDate", "0");
  if (t.date) out.emplace_back("containsDate", "1");
  if (!t.text) out.emplace_back("containsString", "0");
  if (t.blank) out.emplace_back("containsBlank", "1");
  if (kinds > 1) out.emplace_back("containsMixedTypes", "1");
  // A field holding 3 and 7.5 gets containsSemiMixedTypes and containsString "0", containsNumber
  // "1", minValue "3" and maxValue "7.5". It gets no containsInteger, because 7.5 set `fraction`.
  if (t.number) {
    out.emplace_back("containsNumber", "1");
    if (!t.fraction) out.emplace_back("containsInteger", "1");
    out.emplace_back("minValue", t.min_text);
    out.emplace_back("maxValue", t.max_text);
  }
  if (t.long_text) out.emplace_back("longText", "1");
  return out;
}

Unexpected parse_failure(const Result<XmlEvent>& event) {
  return Err(message("解析 XLSX XML 失败: {}", event.error()));
}

Result<std::string> checked(std::string out) {
  if (!is_valid_utf8(out)) return Err(message("XLSX UTF-8 编码失败: {}", kNotUtf8Cause));
  return out;
}

// A name that was not renamed comes back unchanged, so callers need no separate test.
std::string lookup(const NameMap& m, std::string_view k) {
  auto it = m.find(k);
  return it == m.end() ? std::string(k) : it->second;
}

// The functions hold `replacer` and `renames` by reference, so both must outlive the returned
// places and the DefinitionWriter that stores them.
XmlPlaces definition_places(const Replacer& replacer, const WorkbookRenames& renames) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  // A calculated field or item names the cache's fields, which follow their header cells.
  const ValueFn formula = [&replacer](std::string_view v) {
    return rewrite_formula(v, FormulaRewrite{&replacer, pivot_field_names(replacer)});
  };
  const ValueFn sheet = [&renames](std::string_view v) { return lookup(renames.sheets, v); };
  const ValueFn name = [&renames](std::string_view v) { return lookup(renames.names, v); };
  return {{{"cacheField", "name", replace},
           {"cacheField", "caption", replace},
           {"cacheField", "formula", formula},
           {"calculatedItem", "formula", formula},
           {"worksheetSource", "sheet", sheet},
           {"worksheetSource", "name", name},
           {"rangeSet", "sheet", sheet},
           {"rangeSet", "name", name},
           {"pageItem", "name", replace},
           {"s", "v", replace},
           {"s", "c", replace}},
          {}};
}

// One pass over a cache definition. A field's shared items are written after their last value,
// once it is known whether the field's flags must be written anew.
class DefinitionWriter {
 public:
  DefinitionWriter(const Replacer& replacer, const WorkbookRenames& renames,
                   const std::vector<PivotFieldTypes>* columns)
      : replacer_(replacer),
        columns_(columns),
        places_(definition_places(replacer, renames)),
        writer_(places_) {}

  void write(const XmlEvent& e, std::size_t depth) {
    // Between start_shared and end_shared the output goes to `items_`, which end_shared appends
    // after the start tag it was waiting to write.
    std::string& out = shared_ ? items_ : out_;
    const std::string_view local = xml_local_name(e.name);
    if (e.kind == XmlEventKind::kEnd) {
      if (shared_ && depth + 1 == shared_->depth) return end_shared(e);
      if (!ends_.write(out, depth)) out += e.raw;
      return;
    }
    const bool start = e.kind == XmlEventKind::kStart || e.kind == XmlEventKind::kEmpty;
    if (start && local == "cacheField") {
      const auto database = attribute(e.body, "databaseField");
      // A field with databaseField "0" has no value in the records and must not use up a column
      // number. For fields A, B and C with B marked so, A is column 0, B has none and C is column
      // 1.
      column_ = database && *database == "0" ? std::nullopt : std::optional(next_column_++);
    }
    if (start && local == "sharedItems" && !shared_) return start_shared(e, depth);
    // A start tag is already counted in `depth`, an empty one is not: with sharedItems at depth 3,
    // a direct child comes at 4 as a start tag and at 3 as an empty one. Values nested deeper are
    // not counted in the field's types.
    if (start && shared_ && depth == shared_->depth + (e.kind == XmlEventKind::kStart) &&
        is_value_element(local)) {
      return write_value(out, e, depth, replacer_, &shared_->types, ends_);
    }
    if (start && (local == "s" || local == "n") && e.kind == XmlEventKind::kEmpty) {
      return write_value(out, e, depth, replacer_, nullptr, ends_);  // group and page items
    }
    writer_.write(out, e);
  }

  std::string take() {
    if (shared_) out_ += std::string(shared_->start.raw) + items_;  // left open, as read
    return std::move(out_);
  }

 private:
  struct Shared {
    XmlEvent start;
    std::size_t depth;  // the reader's depth inside it
    PivotFieldTypes types;
  };

  // Null when no record types were given, when the field is not in the records, or when its column
  // lies past the last one gathered. Callers then have nothing to add from the records.
  const PivotFieldTypes* record_column() const {
    if (!columns_ || !column_ || *column_ >= columns_->size()) return nullptr;
    return &(*columns_)[*column_];
  }

  void start_shared(const XmlEvent& e, std::size_t depth) {
    if (e.kind == XmlEventKind::kEmpty) {
      const PivotFieldTypes* records = record_column();
      // An empty tag brings no types of its own, so the inline values in the records alone decide
      // whether its flags change.
      if (records && records->retyped) {
        write_tag(out_, e, "sharedItems", type_flags(*records), kTypeFlags);
      } else {
        out_ += e.raw;
      }
      return;
    }
    shared_ = Shared{e, depth, {}};
    items_.clear();
  }

  void end_shared(const XmlEvent& end) {
    PivotFieldTypes all = shared_->types;
    // Types from inline record values are joined in before the decision, so a type change in
    // either place gives flags that cover both.
    if (const PivotFieldTypes* records = record_column()) all.merge(*records);
    if (all.retyped) {
      write_tag(out_, shared_->start, "sharedItems", type_flags(all), kTypeFlags);
    } else {
      out_ += shared_->start.raw;
    }
    out_ += items_;
    out_ += end.raw;
    shared_.reset();
  }

  const Replacer& replacer_;
  const std::vector<PivotFieldTypes>* columns_;
  XmlPlaces places_;
  // Declared after `places_` because it is constructed from it, and members are initialized in
  // declaration order.
  XmlPlaceWriter writer_;
  RenamedEnds ends_;
  std::string out_, items_;
  std::optional<Shared> shared_;
  std::optional<std::size_t> column_;  // the current field's column in the records
  std::size_t next_column_ = 0;
};

}  // namespace

// A null result means nothing changed, and callers then copy the stored form. For a number the
// comparison is with the text given to the replacer, so a difference between that text and the
// stored digits does not count as a change.
std::optional<CachedValue> replace_cached_value(bool number, std::string_view stored,
                                                const Replacer& replacer) {
  if (number) {
    const auto text = general_number_text(stored);
    // A stored number that cannot be turned into text is left as it is.
    if (!text) return std::nullopt;
    std::string now = replacer(*text);
    if (now == *text) return std::nullopt;
    // If the number's text is "42" and the replacer gives "A-1", that is no exact cell number, so
    // the value becomes text. A replacement that passes the test stays a number.
    const bool still_number = is_exact_cell_number(now);
    return CachedValue{still_number, std::move(now)};
  }
  std::string now = replacer(stored);
  if (now == stored) return std::nullopt;
  // Text becomes a number when its replacement is an exact cell number and the stored text did not
  // already read as one. Digits that were deliberately stored as text therefore stay text after
  // replacement.
  const bool restored_number = is_exact_cell_number(now) && !general_number_text(stored);
  return CachedValue{restored_number, std::move(now)};
}

void PivotFieldTypes::add(std::string_view element, std::string_view value) {
  if (element == "s") {
    text = true;
    // Counted in characters, not bytes: 255 leaves the flag alone, 256 sets it. Once set it stays
    // set.
    long_text = long_text || code_points(value) > 255;
  } else if (element == "n") {
    number = true;
    double d = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), d);
    // The whole value has to parse. One like "12a" or an empty one still counts as a number but
    // leaves `fraction` and the range untouched.
    if (ec != std::errc() || end != value.data() + value.size()) return;
    if (d != std::floor(d)) fraction = true;
    // The text is kept beside the parsed number so minValue and maxValue repeat the digits as
    // written. The strict comparison keeps the first of two equal values: "5" followed by "5.0"
    // leaves "5".
    if (!min || d < *min) min = d, min_text = std::string(value);
    if (!max || d > *max) max = d, max_text = std::string(value);
  } else if (element == "b") {
    boolean = true;
  } else if (element == "d") {
    date = true;
  } else if (element == "e") {
    error = true;
  } else if (element == "m") {
    blank = true;
  }
}

void PivotFieldTypes::merge(const PivotFieldTypes& o) {
  text |= o.text, number |= o.number, fraction |= o.fraction, boolean |= o.boolean;
  date |= o.date, error |= o.error, blank |= o.blank, long_text |= o.long_text;
  retyped |= o.retyped;
  // A side that parsed no number has no minimum and cannot disturb the other's. The text moves
  // together with the number it belongs to.
  if (o.min && (!min || *o.min < *min)) min = o.min, min_text = o.min_text;
  if (o.max && (!max || *o.max > *max)) max = o.max, max_text = o.max_text;
}

Result<PivotRecords> transform_pivot_records_xml(std::string_view xml, const Replacer& replacer) {
  PivotRecords records;
  std::string& out = records.xml;
  // Leaves an eighth more than the input for replacements that are longer: 8000 bytes of XML
  // reserve 9000.
  out.reserve(xml.size() + xml.size() / 8);
  XmlReader reader(xml, XmlTags::kForRewrite);
  RenamedEnds ends;
  std::size_t record = 0;  // the reader's depth inside the open record, 0 outside records
  std::size_t column = 0;
  while (true) {
    auto event = reader.next();
    if (!event) return parse_failure(event);
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    const std::size_t depth = reader.depth();
    const std::string_view local = xml_local_name(e.name);
    // The test for 0 keeps an `r` nested inside an open record from restarting the column count.
    if (e.kind == XmlEventKind::kStart && local == "r" && record == 0) {
      record = depth;
      column = 0;
    } else if (e.kind == XmlEventKind::kEnd) {
      if (record != 0 && depth + 1 == record) record = 0;
      if (ends.write(out, depth)) continue;
    } else if (record != 0 && (e.kind == XmlEventKind::kStart || e.kind == XmlEventKind::kEmpty) &&
               depth == record + (e.kind == XmlEventKind::kStart)) {
      // One value per field from the source, in field order; "x" indexes a shared item.
      if (local != "x" && is_value_element(local)) {
        // Grown on demand, so trailing columns with no inline value may be absent; record_column
        // checks the size for that reason.
        if (records.columns.size() <= column) records.columns.resize(column + 1);
        write_value(out, e, depth, replacer, &records.columns[column++], ends);
        continue;
      }
      // A shared index still takes its field's place. In a record with an `x` and then an `n`, the
      // number is counted in column 1, and column 0 stays without types.
      ++column;
    }
    out += e.raw;
  }
  // `out` is another name for records.xml, so the text is moved out for the check and has to be
  // put back before returning.
  auto done = checked(std::move(out));
  if (!done) return Err(std::move(done).error());
  records.xml = std::move(*done);
  return records;
}

// `record_columns` is what transform_pivot_records_xml gathered for the same cache, indexed by
// record column. With null, the shared items alone decide the flags.
Result<std::string> transform_pivot_cache_xml(std::string_view xml, const Replacer& replacer,
                                              const WorkbookRenames& renames,
                                              const std::vector<PivotFieldTypes>* record_columns) {
  DefinitionWriter writer(replacer, renames, record_columns);
  XmlReader reader(xml, XmlTags::kForRewrite);
  while (true) {
    auto event = reader.next();
    if (!event) return parse_failure(event);
    if (event->kind == XmlEventKind::kEof) break;
    writer.write(*event, reader.depth());
  }
  return checked(writer.take());
}

namespace {

// One cached cell of an external link, from its start tag to its end, rewritten.
void write_external_cell(std::string& out, const std::vector<XmlEvent>& cell,
                         const Replacer& replacer) {
  // A cell without `t` is treated as a number.
  const auto type = attribute(cell.front().body, "t").value_or("n");
  const bool number = type == "n";
  std::string value;
  bool in_value = false;
  for (const XmlEvent& e : cell) {
    if (is_local(e, XmlEventKind::kStart, "v")) in_value = true;
    if (is_local(e, XmlEventKind::kEnd, "v")) in_value = false;
    // The text may come in several events, so it is joined before replacing; a match that spans
    // two pieces would be missed otherwise.
    if (in_value && e.kind == XmlEventKind::kText) value += xml_value_text(e.raw);
  }
  std::optional<CachedValue> now;
  // Cells of other types leave `now` null and are copied as read, just like those whose value did
  // not change.
  if (number || type == "s" || type == "str") now = replace_cached_value(number, value, replacer);
  if (!now) {
    for (const XmlEvent& e : cell) out += e.raw;
    return;
  }
  // A numeric cell that had no `t` and becomes text gains one with "str" at the end of its tag; an
  // existing `t` is overwritten in place.
  write_tag(out, cell.front(), xml_local_name(cell.front().name),
            {{"t", now->number ? "n" : "str"}});
  for (std::size_t i = 1; i < cell.size(); ++i) {
    const XmlEvent& e = cell[i];
    if (is_local(e, XmlEventKind::kStart, "v")) {
      // The new text goes in right behind the start tag of `v`. The old text events that follow
      // are skipped by the test below until `v` ends.
      out += e.raw;
      append_escaped_xml_text(out, now->text);
      in_value = true;
    } else if (is_local(e, XmlEventKind::kEnd, "v")) {
      in_value = false;
    }
    if (!(in_value && e.kind == XmlEventKind::kText) && !is_local(e, XmlEventKind::kStart, "v")) {
      out += e.raw;
    }
  }
}

}  // namespace

Result<std::string> transform_external_link_xml(std::string_view xml, const Replacer& replacer,
                                                const XmlPlaces* book) {
  std::string out;
  out.reserve(xml.size() + xml.size() / 8);
  XmlReader reader(xml, XmlTags::kForRewrite);
  std::optional<XmlPlaceWriter> places;
  // Left empty when there is nothing to rewrite outside the cells; those events are then copied
  // raw.
  if (book && !book->empty()) places.emplace(*book);
  std::vector<XmlEvent> cell;
  std::size_t cell_depth = 0;
  while (true) {
    auto event = reader.next();
    if (!event) return parse_failure(event);
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    if (!cell.empty()) {
      // The cell is held back until its end because the type on its start tag depends on the value
      // inside.
      cell.push_back(e);
      // `cell_depth` was taken just inside the cell, so the end of a child such as `v` does not
      // match; the cell's own end does.
      if (e.kind == XmlEventKind::kEnd && reader.depth() + 1 == cell_depth) {
        write_external_cell(out, cell, replacer);
        cell.clear();
      }
    } else if (is_local(e, XmlEventKind::kStart, "cell")) {
      cell.push_back(e);
      cell_depth = reader.depth();
    } else if (places) {
      places->write(out, e);
    } else {
      out += e.raw;
    }
  }
  for (const XmlEvent& e : cell) out += e.raw;  // an unclosed cell, as read
  return checked(std::move(out));
}

}  // namespace qr
