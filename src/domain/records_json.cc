/*
 * Turns the shared records into JSON text and back. Readers hand json::read_record a table tying
 * each key to a member of the output record, while writers emit the keys in a fixed order through
 * json::Writer. In the compact layout, mapping entries and segments bypass the per-field calls and
 * go straight into the writer's buffer, so each of these records has two writing paths that must
 * agree on keys and order. A batch reply writes its documents first and notes where each mapping
 * list landed, because the batch-wide list may then be copied from those bytes.
 */
#include "domain/records_json.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <variant>

#include "base/text_hash.h"
#include "domain/utf8_scan.h"

namespace qr {

// ---- enumerations ----

Status read_json(json::Reader& r, EntityCategory& out) {
  // The enum readers differ only in the type name passed along and the list of values to match
  // against, so a new enumerator must also be in its kAll list to be readable.
  return json::read_enum(r, "EntityCategory", kAllEntityCategories, out);
}
Status read_json(json::Reader& r, MatchSource& out) {
  return json::read_enum(r, "MatchSource", kAllMatchSources, out);
}
Status read_json(json::Reader& r, PlaceholderStyle& out) {
  return json::read_enum(r, "PlaceholderStyle", kAllPlaceholderStyles, out);
}
Status read_json(json::Reader& r, ModelSelectMode& out) {
  return json::read_enum(r, "ModelSelectMode", kAllModelSelectModes, out);
}
Status read_json(json::Reader& r, ComputePreference& out) {
  return json::read_enum(r, "ComputePreference", kAllComputePreferences, out);
}
Status read_json(json::Reader& r, ThemeMode& out) {
  return json::read_enum(r, "ThemeMode", kAllThemeModes, out);
}
Status read_json(json::Reader& r, InstallOrigin& out) {
  return json::read_enum(r, "InstallOrigin", kAllInstallOrigins, out);
}
Status read_json(json::Reader& r, VerificationStatus& out) {
  return json::read_enum(r, "VerificationStatus", kAllVerificationStatuses, out);
}

void write_json(json::Writer& w, EntityCategory v) { json::write_enum(w, v); }
void write_json(json::Writer& w, MatchSource v) { json::write_enum(w, v); }
void write_json(json::Writer& w, PlaceholderStyle v) { json::write_enum(w, v); }
void write_json(json::Writer& w, ModelSelectMode v) { json::write_enum(w, v); }
void write_json(json::Writer& w, ComputePreference v) { json::write_enum(w, v); }
void write_json(json::Writer& w, ThemeMode v) { json::write_enum(w, v); }
void write_json(json::Writer& w, InstallOrigin v) { json::write_enum(w, v); }
void write_json(json::Writer& w, VerificationStatus v) { json::write_enum(w, v); }
void write_json(json::Writer& w, ExecutionProviderKind v) { json::write_enum(w, v); }
void write_json(json::Writer& w, MetadataHandling v) { json::write_enum(w, v); }

// ---- mapping entries, groups, documents, rule switches ----

Status read_json(json::Reader& r, MappingEntry& out) {
  // The table binds keys directly to the members of `out`. Only "confidence" may be absent, which
  // mirrors the writer, where an entry without one has no such key.
  return json::read_record(
      r, "MappingEntry",
      {json::required("token", out.token), json::required("orig", out.orig),
       json::required("category", out.category), json::required("source", out.source),
       json::optional("confidence", out.confidence)});
}

namespace {

// Whether `s` goes into a JSON string as it is: valid UTF-8 with nothing to escape (nearly
// every text of a reply).
std::size_t plain_prefix_end(std::string_view s) {
  // Returns a length, not a yes or no: the count of leading bytes that can be copied unchanged. A
  // result equal to the size means the whole text is plain; a smaller one tells the caller where
  // escaping has to start.
  return json::plain_prefix_end(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}
bool needs_no_escape(std::string_view s) { return plain_prefix_end(s) == s.size(); }

// Appends the pieces through one capacity check and one length update: a 1 MB reply holds
// about 100,000 short records, and a string append per piece cost more than the bytes copied.
template <class... Pieces>
void append_pieces(std::string& out, Pieces... pieces) {
  // The pieces must not point into `out` itself: their views are taken before the resize, which
  // may move the buffer and leave them dangling.
  const std::size_t old = out.size();
  // Adds up the lengths of all pieces before anything is copied. With 10 bytes already in `out`
  // and pieces of 3 and 5 bytes, `len` is 8 and the string ends at 18.
  const std::size_t len = (std::string_view(pieces).size() + ...);
  // The length is returned from our own count: when the buffer grows, libstdc++ 12 hands the
  // operation the new capacity instead of the size asked for.
  out.resize_and_overwrite(old + len, [&](char* buf, std::size_t) {
    // Writing starts behind the kept text, and the comma fold runs left to right, so the pieces
    // land in argument order with `at` moving past each one.
    char* at = buf + old;
    ((std::memcpy(at, std::string_view(pieces).data(), std::string_view(pieces).size()),
      at += std::string_view(pieces).size()),
     ...);
    return old + len;
  });
}

// The token/original pairs of a document's mapping entries whose two texts need no escape,
// found by token. A document's token segments repeat these pairs, often thousands of times:
// each is then checked once, and an occurrence only compared with it.
class PlainPairs {
 public:
  // Keeps a reference to the list and stores only indexes into it, so the list must outlive this
  // object and stay unchanged while it is in use.
  explicit PlainPairs(const std::vector<MappingEntry>& entries) : entries_(entries) {
    // The slot count is a power of two, so a mask can replace the modulo, and at least twice the
    // entry count, so a free slot remains and every probe ends. For 100 entries it doubles from 16
    // up to 256.
    std::size_t size = 16;
    while (size < 2 * entries.size()) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const MappingEntry& e = entries[i];
      // A pair with something to escape is left out. Looking it up then yields false, which sends
      // the caller to its own check and on to the escaping path.
      if (!needs_no_escape(e.token) || !needs_no_escape(e.orig)) continue;
      // Linear probing with wrap-around: in a table of 16 slots, slot 15 is followed by (15 + 1) &
      // 15, which is slot 0.
      for (std::size_t at = text_hash(e.token) & (size - 1);; at = (at + 1) & (size - 1)) {
        if (slots_[at] == 0) {
          // Shifted by one so that entry 0 is stored as 1 and cannot be mistaken for a free slot.
          slots_[at] = static_cast<std::uint32_t>(i + 1);
          break;
        }
        // A later entry with the same token but another original is therefore not stored, and
        // `contains` answers false for it. That costs an extra scan but does not change the text
        // written.
        if (entries[slots_[at] - 1].token == e.token) break;  // the first entry speaks for it
      }
    }
  }

  // Whether exactly this pair was found to need no escape.
  bool contains(const std::string& token, const std::string& orig) const {
    const std::size_t mask = slots_.size() - 1;
    // Follows the same probe sequence as the constructor. Slots are not freed once filled, so the
    // first free one proves that the token is absent.
    for (std::size_t at = text_hash(token) & mask; slots_[at] != 0; at = (at + 1) & mask) {
      const MappingEntry& e = entries_[slots_[at] - 1];
      // A token occupies at most one slot, so the search can end here even if the originals
      // differ. False means only that the pair is not known to be plain, not that it needs
      // escaping.
      if (e.token == token) return e.orig == orig;
    }
    return false;
  }

 private:
  const std::vector<MappingEntry>& entries_;
  std::vector<std::uint32_t> slots_;  // entry index + 1; 0 is free
};

// A mapping entry or a token segment in the compact layout: `open` (the object's start and any
// members before the shared ones), then the shared members as literal pieces around the escaped
// texts, then the object's end. `known` holds pairs already found to need no escape.
void append_compact_token_record(std::string& out, std::string_view open, const std::string& token,
                                 const std::string& orig, EntityCategory category,
                                 MatchSource source, const std::optional<float>& confidence,
                                 const PlainPairs* known = nullptr) {
  using namespace std::string_view_literals;
  // The lookup comes first because it can replace both scans; a null `known` or a miss falls
  // through to scanning the two texts. A confidence rules out this path, as its number has to be
  // formatted between the pieces.
  if (!confidence && ((known != nullptr && known->contains(token, orig)) ||
                      (needs_no_escape(token) && needs_no_escape(orig)))) {
    // Each literal closes the quote of the value before it and opens the next one, and the last
    // closes the source name and the object. The category and source names go in unescaped on both
    // paths, so they must be plain text themselves.
    append_pieces(out, open, R"("token":")"sv, std::string_view(token), R"(","orig":")"sv,
                  std::string_view(orig), R"(","category":")"sv, json_name(category),
                  R"(","source":")"sv, json_name(source), "\"}"sv);
    return;
  }
  // Builds the same members in the same order as the single append above, but lets the token and
  // original grow through escaping. A change to a key must be made in both places.
  out.append(open);
  out.append(R"("token":")");
  json::append_escaped(out, token);
  out.append(R"(","orig":")");
  json::append_escaped(out, orig);
  out.append(R"(","category":")");
  out.append(json_name(category));
  out.append(R"(","source":")");
  out.append(json_name(source));
  // The source value's closing quote is still due here, and each branch supplies it: with a
  // confidence it begins the next key's literal, without one it comes just before the brace.
  if (confidence) {
    out.append(R"(","confidence":)");
    json::append_float(out, *confidence);
    out.push_back('}');
  } else {
    out.append("\"}");
  }
}

}  // namespace

void write_json(json::Writer& w, const MappingEntry& v) {
  // Writing into the raw buffer makes the whole object count as one value for the writer, so no
  // begin_object or end_object belongs on this branch.
  if (w.compact()) {
    append_compact_token_record(w.raw_value(), "{", v.token, v.orig, v.category, v.source,
                                v.confidence);
    return;
  }
  w.begin_object();
  w.field("token", v.token);
  w.field("orig", v.orig);
  w.field("category", v.category);
  w.field("source", v.source);
  // An entry without a confidence has no such key at all, rather than a null, and the compact path
  // does the same.
  if (v.confidence) w.field("confidence", *v.confidence);
  w.end_object();
}

Status read_json(json::Reader& r, DictGroup& out) {
  // "aliases" and "autoAdded" may be missing from the input, although the writer puts them out
  // every time.
  return json::read_record(
      r, "DictGroup",
      {json::required("primary", out.primary), json::defaulted("aliases", out.aliases),
       json::required("category", out.category), json::defaulted("autoAdded", out.autoAdded)});
}

void write_json(json::Writer& w, const DictGroup& v) {
  w.begin_object();
  w.field("primary", v.primary);
  w.field("aliases", v.aliases);
  w.field("category", v.category);
  w.field("autoAdded", v.autoAdded);
  w.end_object();
}

Status read_json(json::Reader& r, DocInput& out) {
  return json::read_record(
      r, "DocInput",
      {json::required("id", out.id), json::required("name", out.name),
       json::required("content", out.content), json::optional("priorMappings", out.priorMappings)});
}

Status read_json(json::Reader& r, RuleConfig& out) {
  // Every switch is required here. In the settings, "rules" as a whole may be left out, but if it
  // is present it has to be complete.
  return json::read_record(
      r, "RuleConfig",
      {json::required("orgPerson", out.orgPerson), json::required("contact", out.contact),
       json::required("amount", out.amount), json::required("tech", out.tech),
       json::required("sharedMapping", out.sharedMapping),
       json::required("placeholderStyle", out.placeholderStyle),
       json::required("keepAmountUnit", out.keepAmountUnit)});
}

void write_json(json::Writer& w, const RuleConfig& v) {
  w.begin_object();
  w.field("orgPerson", v.orgPerson);
  w.field("contact", v.contact);
  w.field("amount", v.amount);
  w.field("tech", v.tech);
  w.field("sharedMapping", v.sharedMapping);
  w.field("placeholderStyle", v.placeholderStyle);
  w.field("keepAmountUnit", v.keepAmountUnit);
  w.end_object();
}

// ---- preferences ----

Status read_json(json::Reader& r, AppSettings& out) {
  // No key is required, so settings text that lacks some of them can still be read. A newly added
  // setting should be defaulted or optional too, or files saved before it existed would be
  // rejected.
  return json::read_record(
      r, "AppSettings",
      {json::defaulted("version", out.version),
       json::defaulted("strictOfflineMode", out.strictOfflineMode),
       json::optional("customModelSourceUrl", out.customModelSourceUrl),
       json::defaulted("offlineModelEnabled", out.offlineModelEnabled),
       json::defaulted("modelSelectMode", out.modelSelectMode),
       json::defaulted("enabledModelIds", out.enabledModelIds),
       json::defaulted("computePreference", out.computePreference),
       json::defaulted("autoCheckUpdates", out.autoCheckUpdates),
       json::defaulted("acceptedDisclaimerVersion", out.acceptedDisclaimerVersion),
       json::defaulted("onboardingCompleted", out.onboardingCompleted),
       json::defaulted("rules", out.rules),
       json::defaulted("appendGuardPrompt", out.appendGuardPrompt),
       json::defaulted("highlightRestored", out.highlightRestored),
       json::defaulted("autoOpenFolder", out.autoOpenFolder),
       json::defaulted("autoAddModelTerms", out.autoAddModelTerms),
       json::defaulted("themeMode", out.themeMode),
       json::optional("customExportDir", out.customExportDir),
       json::defaulted("scrubOfficeMetadata", out.scrubOfficeMetadata),
       json::defaulted("globalShortcutEnabled", out.globalShortcutEnabled),
       json::defaulted("globalShortcut", out.globalShortcut),
       json::defaulted("activeProfileId", out.activeProfileId)});
}

void write_json(json::Writer& w, const AppSettings& v) {
  // Key names are spelled once here and once in the reader's table; a name changed on one side
  // only would make that setting fail to survive saving and loading.
  w.begin_object();
  w.field("version", v.version);
  w.field("strictOfflineMode", v.strictOfflineMode);
  w.field("customModelSourceUrl", v.customModelSourceUrl);
  w.field("offlineModelEnabled", v.offlineModelEnabled);
  w.field("modelSelectMode", v.modelSelectMode);
  w.field("enabledModelIds", v.enabledModelIds);
  w.field("computePreference", v.computePreference);
  w.field("autoCheckUpdates", v.autoCheckUpdates);
  w.field("acceptedDisclaimerVersion", v.acceptedDisclaimerVersion);
  w.field("onboardingCompleted", v.onboardingCompleted);
  w.field("rules", v.rules);
  w.field("appendGuardPrompt", v.appendGuardPrompt);
  w.field("highlightRestored", v.highlightRestored);
  w.field("autoOpenFolder", v.autoOpenFolder);
  w.field("autoAddModelTerms", v.autoAddModelTerms);
  w.field("themeMode", v.themeMode);
  w.field("customExportDir", v.customExportDir);
  w.field("scrubOfficeMetadata", v.scrubOfficeMetadata);
  w.field("globalShortcutEnabled", v.globalShortcutEnabled);
  w.field("globalShortcut", v.globalShortcut);
  w.field("activeProfileId", v.activeProfileId);
  w.end_object();
}

// ---- result records ----

namespace {

// A visitor with one overload for each segment type, used for both the redacted and the restore
// variants. A new alternative without an overload here and in the compact writer would not compile
// in std::visit. "kind" goes first and tells the record types apart.
struct SegmentWriter {
  json::Writer& w;
  void operator()(const PlainSegment& s) const {
    w.field("kind", "plain");
    w.field("text", s.text);
  }
  void operator()(const TokenSegment& s) const {
    w.field("kind", "token");
    w.field("token", s.token);
    w.field("orig", s.orig);
    w.field("category", s.category);
    w.field("source", s.source);
    if (s.confidence) w.field("confidence", *s.confidence);
  }
  void operator()(const RestoredSegment& s) const {
    w.field("kind", "restored");
    w.field("token", s.token);
    w.field("orig", s.orig);
  }
  void operator()(const FuzzySegment& s) const {
    w.field("kind", "fuzzy");
    w.field("raw", s.raw);
    w.field("expected_token", s.expected_token);
    w.field("orig", s.orig);
  }
  void operator()(const UnknownSegment& s) const {
    w.field("kind", "unknown");
    w.field("raw", s.raw);
  }
  void operator()(const AmbiguousSegment& s) const {
    w.field("kind", "ambiguous");
    w.field("raw", s.raw);
    w.field("token", s.token);
    w.field("candidates", s.candidates);
  }
};

// The same records in the compact layout, as literal pieces around the escaped strings: a 1 MB
// document's reply holds about 100,000 of them, and the generic writer's bookkeeping per key
// and value cost more than the text. In a list each record after the first carries its comma.
struct CompactSegmentWriter {
  // Refers to the writer's own buffer, so the caller must have started the value with raw_value()
  // before any record is appended.
  std::string& out;
  bool comma = false;
  const PlainPairs* known = nullptr;
  // `with_comma` is the record's opening piece with the separator in front.
  std::string_view open(std::string_view with_comma) const {
    // Dropping one character removes the separator, so every opening literal passed in must begin
    // with a comma: `,{"kind":"plain"` becomes `{"kind":"plain"` for the first record.
    return comma ? with_comma : with_comma.substr(1);
  }
  void text(std::string_view s) const { json::append_escaped(out, s); }
  void operator()(const PlainSegment& s) const {
    using namespace std::string_view_literals;
    const std::string_view start = open(R"(,{"kind":"plain","text":")");
    // The scan result serves twice, as the test for the one-piece append and as the resume point.
    // For "ab", a line break and "cd" it is 2, so the first two bytes are not examined again.
    const std::size_t plain = plain_prefix_end(s.text);
    if (plain == s.text.size()) {
      append_pieces(out, start, std::string_view(s.text), "\"}"sv);
      return;
    }
    // Text between tokens often holds a line break: escaping goes on from where the scan
    // stopped.
    out.append(start);
    json::append_escaped(out, s.text, plain);
    out.append("\"}");
  }
  void operator()(const TokenSegment& s) const {
    // The opening piece ends in a comma because the shared record function continues with the
    // "token" member right behind it.
    append_compact_token_record(out, open(R"(,{"kind":"token",)"), s.token, s.orig, s.category,
                                s.source, s.confidence, known);
  }
  void operator()(const RestoredSegment& s) const {
    using namespace std::string_view_literals;
    const std::string_view start = open(R"(,{"kind":"restored","token":")");
    // A restore reply is mostly restored tokens: nearly all go out in one piece.
    if (needs_no_escape(s.token) && needs_no_escape(s.orig)) {
      append_pieces(out, start, std::string_view(s.token), R"(","orig":")"sv,
                    std::string_view(s.orig), "\"}"sv);
      return;
    }
    out.append(start);
    text(s.token);
    out.append(R"(","orig":")");
    text(s.orig);
    out.append("\"}");
  }
  void operator()(const FuzzySegment& s) const {
    // The literals carry all quotes and separators, while text() adds only the escaped content, so
    // each string is opened by the literal before it and closed by the one after.
    out.append(open(R"(,{"kind":"fuzzy","raw":")"));
    text(s.raw);
    out.append(R"(","expected_token":")");
    text(s.expected_token);
    out.append(R"(","orig":")");
    text(s.orig);
    out.append("\"}");
  }
  void operator()(const UnknownSegment& s) const {
    out.append(open(R"(,{"kind":"unknown","raw":")"));
    text(s.raw);
    out.append("\"}");
  }
  void operator()(const AmbiguousSegment& s) const {
    out.append(open(R"(,{"kind":"ambiguous","raw":")"));
    text(s.raw);
    out.append(R"(","token":")");
    text(s.token);
    out.append(R"(","candidates":[)");
    // The separator travels with the opening quote of each later candidate: A and B give
    // ["A","B"], and an empty list gives [].
    for (std::size_t i = 0; i < s.candidates.size(); ++i) {
      out.append(i == 0 ? "\"" : ",\"");
      text(s.candidates[i]);
      out.push_back('"');
    }
    out.append("]}");
  }
};

template <class Segment>
void write_segment(json::Writer& w, const Segment& v) {
  // A single segment uses the compact visitor with its defaults: no leading comma and no table of
  // known pairs. Any separator before it is left to the writer, which handles it as one value.
  if (w.compact()) {
    std::visit(CompactSegmentWriter{w.raw_value()}, v);
    return;
  }
  w.begin_object();
  std::visit(SegmentWriter{w}, v);
  w.end_object();
}

// A list of records in the compact layout starts one value and writes the separators itself
// (the generic writer's per-value bookkeeping was a tenth of a large reply's cost); `write`
// appends one record, given whether a comma goes before it.
template <class Record, class WriteOne>
void write_record_list(json::Writer& w, const std::vector<Record>& list, WriteOne write) {
  // Other layouts need line breaks and indentation, which only the writer can place, so each
  // record goes through its ordinary write_json.
  if (!w.compact()) {
    w.begin_array();
    for (const Record& r : list) write_json(w, r);
    w.end_array();
    return;
  }
  // Called once for the whole list. Until the closing bracket is appended, nothing may be written
  // through `w`, as its bookkeeping knows nothing of the open array.
  std::string& out = w.raw_value();
  out.push_back('[');
  // False only for the first record, so the separators fall between records and an empty list
  // comes out as [].
  bool comma = false;
  for (const Record& r : list) {
    write(out, r, comma);
    comma = true;
  }
  out.push_back(']');
}

template <class Segment>
void write_segment_list(json::Writer& w, const std::vector<Segment>& list,
                        const PlainPairs* known = nullptr) {
  // `known` is captured as a pointer and handed to a fresh visitor per record; it may be null, in
  // which case token segments are scanned individually.
  write_record_list(w, list, [known](std::string& out, const Segment& s, bool comma) {
    std::visit(CompactSegmentWriter{out, comma, known}, s);
  });
}

}  // namespace

void write_json(json::Writer& w, const RedactedSegment& v) { write_segment(w, v); }

void write_json(json::Writer& w, const std::vector<RedactedSegment>& v) {
  write_segment_list(w, v);
}

void write_json(json::Writer& w, const std::vector<RestoreSegment>& v) { write_segment_list(w, v); }

void write_json(json::Writer& w, const std::vector<MappingEntry>& v) {
  write_record_list(w, v, [](std::string& out, const MappingEntry& e, bool comma) {
    // The separator is part of the opening piece, so a record and its comma go out in the same
    // append.
    append_compact_token_record(out, comma ? ",{" : "{", e.token, e.orig, e.category, e.source,
                                e.confidence);
  });
}

void write_json(json::Writer& w, const RestoreSegment& v) { write_segment(w, v); }

void write_json(json::Writer& w, const LayerHitStats& v) {
  w.begin_object();
  w.field("dictCount", v.dictCount);
  w.field("regexCount", v.regexCount);
  w.field("modelCount", v.modelCount);
  w.field("lowConfidenceCount", v.lowConfidenceCount);
  w.end_object();
}

void write_json(json::Writer& w, const DiscoveredTerm& v) {
  w.begin_object();
  w.field("text", v.text);
  w.field("category", v.category);
  w.end_object();
}

namespace {

// Where a document's mapping list stands in the reply being written (compact layout only).
struct ListBytes {
  // Offsets rather than pointers, since the buffer may move as the reply grows while positions of
  // text already written stay the same.
  std::size_t begin = 0;
  std::size_t end = 0;
};

void write_doc_result(json::Writer& w, const DocRedactionResult& v, ListBytes* mappings_at) {
  w.begin_object();
  w.field("docId", v.docId);
  w.field("redactedText", v.redactedText);
  w.key("segments");
  // Worth it when the pairs repeat: about two segments per token occurrence.
  std::optional<PlainPairs> known;
  // Building the table scans and hashes every entry, which pays only if pairs recur. With 100
  // mappings the bar is 400 segments, about 200 token occurrences, or two per pair. Only the
  // compact path consults the table, so other layouts skip it.
  if (w.compact() && !v.mappings.empty() && v.segments.size() >= 4 * v.mappings.size()) {
    known.emplace(v.mappings);
  }
  // The table refers to `v.mappings` and is passed by address, so it has to live in this scope
  // until the segments are written.
  write_segment_list(w, v.segments, known ? &*known : nullptr);
  w.key("mappings");
  // After a key the next value starts right away: these are the list's own bytes.
  const std::size_t begin = w.text().size();
  write_json(w, v.mappings);
  // The range runs from the list's opening bracket through its closing one, so its bytes form a
  // complete value that can be reused under another key.
  if (mappings_at != nullptr) *mappings_at = {begin, w.text().size()};
  w.field("secretHits", v.secretHits);
  w.field("discoveredTerms", v.discoveredTerms);
  w.field("layerStats", v.layerStats);
  w.end_object();
}

bool same_entries(const std::vector<MappingEntry>& a, const std::vector<MappingEntry>& b) {
  // The comparison is by position, and the same entries in another order count as different
  // because their text would differ too. All five members are compared since each one shows up in
  // the output.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const MappingEntry& x = a[i];
    const MappingEntry& y = b[i];
    if (x.token != y.token || x.orig != y.orig || x.category != y.category ||
        x.source != y.source || x.confidence != y.confidence) {
      return false;
    }
  }
  return true;
}

// The batch's mapping list is most often a document's list again (one document, or one table
// for the batch used whole by one of them): its text is then copied rather than written anew.
void write_global_mappings(json::Writer& w, const BatchRedactionOutput& v,
                           const std::vector<ListBytes>& lists) {
  w.key("globalMappings");
  // The layout test sits in the loop condition, so any layout but compact leaves at once for the
  // ordinary write below. `lists` runs parallel to `v.results`, and the index serves both.
  for (std::size_t i = 0; i < v.results.size() && w.compact(); ++i) {
    if (v.results[i].mappings.empty() || !same_entries(v.results[i].mappings, v.globalMappings)) {
      continue;
    }
    // Starts the value that belongs to the key written above. The recorded offsets still hold,
    // because text has only been appended since they were taken.
    std::string& out = w.raw_value();
    const std::size_t length = lists[i].end - lists[i].begin;
    // Room first, so the copy reads from where the text stays.
    out.reserve(out.size() + length);
    // data() is read after the reserve, so it points into the final buffer. For a list at 700 to
    // 1000 in a text of 5000 bytes, 300 bytes are copied to the end, giving 5300.
    out.append(out.data() + lists[i].begin, length);
    return;
  }
  // Reached when no document has the same non-empty list, or when the layout is not compact.
  write_json(w, v.globalMappings);
}

}  // namespace

void write_json(json::Writer& w, const DocRedactionResult& v) { write_doc_result(w, v, nullptr); }

void write_json(json::Writer& w, const ActiveModelBackendInfo& v) {
  w.begin_object();
  w.field("modelId", v.modelId);
  w.field("activeProvider", v.activeProvider);
  w.field("fellBackToCpu", v.fellBackToCpu);
  w.field("fallbackReason", v.fallbackReason);
  w.end_object();
}

void write_json(json::Writer& w, const BatchRedactionOutput& v) {
  w.begin_object();
  w.key("results");
  // Sized in full before the loop, so the address of each element stays valid while its document
  // is written.
  std::vector<ListBytes> lists(v.results.size());
  w.begin_array();
  for (std::size_t i = 0; i < v.results.size(); ++i) write_doc_result(w, v.results[i], &lists[i]);
  w.end_array();
  // Has to follow the results: it copies from their text and relies on the ranges filled in by the
  // loop.
  write_global_mappings(w, v, lists);
  w.field("discoveredTerms", v.discoveredTerms);
  w.field("activeInferenceBackends", v.activeInferenceBackends);
  w.field("modelWarnings", v.modelWarnings);
  w.end_object();
}

void write_json(json::Writer& w, const DocRestoreResult& v) {
  w.begin_object();
  w.field("docId", v.docId);
  w.field("restoredText", v.restoredText);
  w.field("segments", v.segments);
  // The counts are written as stored in the record and are not derived from the segments here, so
  // whoever fills the record must keep the two in step.
  w.field("exactCount", v.exactCount);
  w.field("fuzzyCount", v.fuzzyCount);
  w.field("unknownCount", v.unknownCount);
  w.field("ambiguousCount", v.ambiguousCount);
  w.end_object();
}

void write_json(json::Writer& w, const HiddenMetadataItem& v) {
  w.begin_object();
  w.field("kind", v.kind);
  w.field("label", v.label);
  w.field("detail", v.detail);
  w.field("handling", v.handling);
  w.end_object();
}

void write_json(json::Writer& w, const DocumentMetadataSummary& v) {
  w.begin_object();
  w.field("docPath", v.docPath);
  w.field("docName", v.docName);
  w.field("items", v.items);
  w.field("totalCount", v.totalCount);
  // The key appears only if there is an error, and the items and total are written either way, so
  // a reader of the JSON should test for the key itself.
  if (v.error) w.field("error", *v.error);
  w.end_object();
}

// ---- model records ----

void write_json(json::Writer& w, const OfflineModelInfo& v) {
  w.begin_object();
  w.field("id", v.id);
  w.field("name", v.name);
  w.field("size", v.size);
  w.field("ramMb", v.ramMb);
  w.field("runtime", v.runtime);
  w.field("badge", v.badge);
  w.field("badgeRec", v.badgeRec);
  w.field("desc", v.desc);
  w.field("installed", v.installed);
  w.field("enabled", v.enabled);
  w.field("localPath", v.localPath);
  w.field("installOrigin", v.installOrigin);
  w.field("verificationStatus", v.verificationStatus);
  w.field("downloadAvailable", v.downloadAvailable);
  w.field("artifactFilename", v.artifactFilename);
  w.field("expectedBytes", v.expectedBytes);
  w.field("expectedSha256", v.expectedSha256);
  w.field("installedAt", v.installedAt);
  w.field("engineReady", v.engineReady);
  w.field("engineNote", v.engineNote);
  w.end_object();
}

Status read_json(json::Reader& r, InstalledModelMetadata& out) {
  // Only "sha256" and "sourceUrl" may be missing; without any of the other five keys the record is
  // refused.
  return json::read_record(
      r, "InstalledModelMetadata",
      {json::required("modelId", out.modelId), json::required("installOrigin", out.installOrigin),
       json::required("verificationStatus", out.verificationStatus),
       json::optional("sha256", out.sha256), json::required("primaryFile", out.primaryFile),
       json::required("installedAt", out.installedAt), json::optional("sourceUrl", out.sourceUrl)});
}

void write_json(json::Writer& w, const InstalledModelMetadata& v) {
  w.begin_object();
  w.field("modelId", v.modelId);
  w.field("installOrigin", v.installOrigin);
  w.field("verificationStatus", v.verificationStatus);
  // Written without testing for a value, as is "sourceUrl", so the set of keys stays the same for
  // every installed model.
  w.field("sha256", v.sha256);
  w.field("primaryFile", v.primaryFile);
  w.field("installedAt", v.installedAt);
  w.field("sourceUrl", v.sourceUrl);
  w.end_object();
}

Result<InstalledModelMetadata> parse_installed_metadata(std::string_view text) {
  // Parse failures and missing required keys both come back through the Result, so the caller must
  // check it before using the record.
  return json::from_text<InstalledModelMetadata>(text);
}

std::string installed_metadata_text(const InstalledModelMetadata& meta) {
  return json::to_text(meta, json::Layout::pretty);
}

std::size_t json_size_hint(const BatchRedactionOutput& v) {
  // Room only: pages of a large reservation that are never written are never touched.
  std::size_t bytes = 4096;
  // Twice the text length leaves room for escapes that turn one byte into two, and the constant
  // covers keys, quotes and names. A token of 10 bytes with an original of 20 counts as 128 + 60 =
  // 188.
  auto entries = [](const std::vector<MappingEntry>& list) {
    std::size_t n = 0;
    for (const auto& e : list) n += 128 + 2 * (e.token.size() + e.orig.size());
    return n;
  };
  for (const auto& r : v.results) {
    bytes += 512 + 2 * r.docId.size() + 2 * r.redactedText.size() + entries(r.mappings);
    for (const auto& s : r.segments) {
      // Plain and token segments are measured by their text, so 100 bytes of plain text count as
      // 232. The remaining kinds get a flat allowance whatever their length.
      if (const auto* p = std::get_if<PlainSegment>(&s)) {
        bytes += 32 + 2 * p->text.size();
      } else if (const auto* t = std::get_if<TokenSegment>(&s)) {
        bytes += 160 + 2 * (t->token.size() + t->orig.size());
      } else {
        bytes += 256;
      }
    }
    for (const auto& h : r.secretHits) bytes += 8 + 2 * h.size();
    for (const auto& d : r.discoveredTerms) bytes += 64 + 2 * d.text.size();
  }
  // Counted in addition to the documents' lists even when it equals one of them, since copying
  // still puts the bytes into the reply a second time.
  bytes += entries(v.globalMappings);
  for (const auto& d : v.discoveredTerms) bytes += 64 + 2 * d.text.size();
  for (const auto& w : v.modelWarnings) bytes += 8 + 2 * w.size();
  // Backend records get a flat allowance each. The sum only guides a reservation, so a low figure
  // costs a regrowth of the buffer and does not alter the text.
  return bytes + 256 * v.activeInferenceBackends.size();
}

}  // namespace qr
