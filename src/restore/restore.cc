#include "restore/restore.h"

#include <cassert>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/pattern.h"
#include "base/text.h"
#include "domain/category.h"
#include "restore/token_forms.h"

namespace qr {

namespace {

constexpr std::string_view kScannerPattern =
    R"(([〔【\[\(（])\s*([\u4e00-\u9fa5]\s*\d{2,})\s*([〕】\]\)）]))";

// The scanner's brackets ( ) [ ] 【 】 〔 〕 （ ） are recognised from their bytes: the decoder
// accepts exactly these sequences for them.
inline bool is_ascii_bracket(unsigned char c) {
  return c == '(' || c == ')' || c == '[' || c == ']';
}

inline bool is_wide_bracket(unsigned char c0, unsigned char c1, unsigned char c2) {
  return (c0 == 0xE3 && c1 == 0x80 && (c2 == 0x90 || c2 == 0x91 || c2 == 0x94 || c2 == 0x95)) ||
         (c0 == 0xEF && c1 == 0xBC && (c2 == 0x88 || c2 == 0x89));
}

// Byte length of a bracket at the start of `t`, or 0.
std::size_t bracket_prefix(std::string_view t) {
  const auto* b = reinterpret_cast<const unsigned char*>(t.data());
  if (t.empty()) return 0;
  if (is_ascii_bracket(b[0])) return 1;
  return t.size() >= 3 && is_wide_bracket(b[0], b[1], b[2]) ? 3 : 0;
}

// Byte length of a bracket at the end of `t`, or 0.
std::size_t bracket_suffix(std::string_view t) {
  const auto* b = reinterpret_cast<const unsigned char*>(t.data());
  const std::size_t n = t.size();
  if (n == 0) return 0;
  if (is_ascii_bracket(b[n - 1])) return 1;
  return n >= 3 && is_wide_bracket(b[n - 3], b[n - 2], b[n - 1]) ? 3 : 0;
}

// `text` with brackets peeled off both ends, repeatedly.
std::string_view peel_brackets(std::string_view text) {
  while (std::size_t len = bracket_prefix(text)) text.remove_prefix(len);
  while (std::size_t len = bracket_suffix(text)) text.remove_suffix(len);
  return text;
}

bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (is_white_space(c)) return true;
      continue;
    }
    // Beyond ASCII, White_Space characters start with one of these bytes; no byte inside a
    // character is one of them, so the others can be stepped over one at a time.
    if (c != 0xC2 && c != 0xE1 && c != 0xE2 && c != 0xE3) continue;
    std::size_t len = 0;
    auto cp = utf8_decode(text, i, &len);
    if (cp && is_white_space(*cp)) return true;
  }
  return false;
}

// Copies `text` without its White_Space code points (invalid bytes are kept).
std::string remove_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    auto cp = utf8_decode(text, i, &len);
    if (!cp || !is_white_space(*cp)) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

// A segment made where the list keeps it: the list's element is initialised from the result of
// `make`, which the compiler builds in place, so no segment is built aside and moved in.
template <class Make>
struct InPlace {
  Make make;
  operator std::invoke_result_t<Make&>() { return make(); }
};
template <class Make>
InPlace<Make> in_place(Make make) {
  return InPlace<Make>{std::move(make)};
}

}  // namespace

const RE2& token_scanner() {
  static const RE2* re = compile_fixed_pattern(kScannerPattern).release();
  return *re;
}

std::string_view token_scanner_pattern_text() { return kScannerPattern; }

std::string strip_brackets(std::string_view text) {
  return remove_white_space(peel_brackets(text));
}

// A blank the key reads at all sits between the category character and the digits, where the
// key reads it as removing it would, so only a token the key refuses as it stands is read again
// without its blanks; minted tokens, which have none, are read once.
std::optional<TokenNumber> token_key_of(std::string_view token) {
  const std::string_view peeled = peel_brackets(token);
  if (auto number = token_number(peeled)) return number;
  if (!has_white_space(peeled)) return std::nullopt;
  return token_number(remove_white_space(peeled));
}

// A stretch of the returned text that becomes a segment of its own: a token found exactly or
// loosely, one the table gives several originals for, or one no entry knows.
struct Restorer::Piece {
  std::size_t start = 0;
  std::size_t end = 0;
  Resolution found;  // none: a plain stretch of its own
};

struct Restorer::Pieces {
  std::vector<Piece> list;
  Groups groups;
};

Restorer::Resolution Restorer::ambiguous(std::vector<const MappingEntry*> group, Groups& groups) {
  const MappingEntry* first = group.front();
  groups.push_back(std::move(group));
  return {PieceKind::ambiguous, static_cast<std::uint32_t>(groups.size() - 1), first};
}

// Whether a piece's token is put back: found exactly, or loosely in a document the user
// confirmed.
bool Restorer::restores(const Piece& p, bool fuzzy_confirmed) {
  return p.found.kind == PieceKind::exact || (p.found.kind == PieceKind::loose && fuzzy_confirmed);
}

Restorer::Sizes Restorer::restored_size(std::string_view text, const std::vector<Piece>& pieces,
                                        bool fuzzy_confirmed) {
  Sizes sizes{text.size(), 0};
  std::size_t cursor = 0;
  for (const Piece& p : pieces) {
    if (restores(p, fuzzy_confirmed)) {
      sizes.bytes = sizes.bytes - (p.end - p.start) + p.found.entry->orig.size();
    }
    sizes.segments += p.start > cursor ? 2 : 1;
    cursor = p.end;
  }
  if (cursor < text.size()) ++sizes.segments;
  return sizes;
}

Restorer::Restorer(const std::vector<MappingEntry>& mappings) : mappings_(mappings) {
  // Later entries replace earlier ones in every index; a key that was given another original
  // on the way is remembered, and only then is the list read a second time for its entries.
  numbered_.reserve(mappings.size());
  for (const MappingEntry& e : mappings) {
    const auto number = token_key_of(e.token);
    if (!number) continue;
    const MappingEntry* before = numbered_.assign(*number, &e);
    if (before != nullptr && !same_text(before->orig, e.orig)) several_.try_emplace(*number);
  }
  if (several_.empty()) return;
  for (const MappingEntry& e : mappings) {
    const auto number = token_key_of(e.token);
    if (!number) continue;
    if (auto it = several_.find(*number); it != several_.end()) it->second.push_back(&e);
  }
}

void Restorer::build_text_indexes() const {
  exact_.reserve(mappings_.size());
  fuzzy_.reserve(mappings_.size());
  for (const MappingEntry& e : mappings_) {
    exact_.assign(e.token, &e);
    const std::string_view peeled = peel_brackets(e.token);
    if (!has_white_space(peeled)) {
      // As in every minted token: the fuzzy key is a view into the list.
      fuzzy_.assign(peeled, &e);
    } else {
      fuzzy_.assign_owned(remove_white_space(peeled), &e);
    }
  }
}

namespace {

// One entry (the last of the group) when every entry of the group carries the same original;
// otherwise the group is ambiguous.
bool one_original(const std::vector<const MappingEntry*>& group) {
  for (const MappingEntry* e : group) {
    if (!same_text(e->orig, group.front()->orig)) return false;
  }
  return true;
}

// The fuzzy key of a scanner match's inner part.
std::string inner_key(std::string_view inner) {
  return has_white_space(inner) ? remove_white_space(inner) : std::string(inner);
}

}  // namespace

Restorer::Resolution Restorer::choose(const std::vector<const MappingEntry*>& keyed,
                                      std::string_view raw, std::string_view inner,
                                      Groups& groups) {
  std::vector<const MappingEntry*> exact, loose;
  for (const MappingEntry* e : keyed) {
    if (same_text(e->token, raw)) exact.push_back(e);
  }
  PieceKind kind = PieceKind::exact;
  if (exact.empty()) {
    kind = PieceKind::loose;
    const std::string key = inner_key(inner);
    for (const MappingEntry* e : keyed) {
      if (strip_brackets(e->token) == key) loose.push_back(e);
    }
    if (loose.empty()) loose = keyed;
  }
  std::vector<const MappingEntry*>& group = exact.empty() ? loose : exact;
  if (one_original(group)) return {kind, 0, group.back()};
  return ambiguous(std::move(group), groups);
}

std::vector<const MappingEntry*> Restorer::with_token(std::string_view raw) const {
  std::vector<const MappingEntry*> out;
  for (const MappingEntry& e : mappings_) {
    if (same_text(e.token, raw)) out.push_back(&e);
  }
  return out;
}

std::vector<const MappingEntry*> Restorer::with_fuzzy_key(std::string_view key) const {
  std::vector<const MappingEntry*> out;
  for (const MappingEntry& e : mappings_) {
    if (strip_brackets(e.token) == key) out.push_back(&e);
  }
  return out;
}

Restorer::Resolution Restorer::find_match(std::string_view text, const TokenMatch& m,
                                          Groups& groups) const {
  const std::string_view raw = text.substr(m.start, m.end - m.start);
  const std::string_view inner = text.substr(m.inner_start, m.inner_end - m.inner_start);
  // An entry whose token is `raw`, or whose fuzzy key is `inner` without blanks, has the same
  // normalised key as `inner` (when it has one). So a key no entry has means no entry at all,
  // and the last entry with the key, when its token is `raw`, is also the last with that token.
  const auto number = m.keyed ? std::optional(m.key) : token_number(inner);
  if (number && !several_.empty()) {
    if (auto it = several_.find(*number); it != several_.end()) {
      return choose(it->second, raw, inner, groups);
    }
  }
  const MappingEntry* normalised = number ? numbered_.find(*number) : nullptr;
  if (normalised != nullptr && same_text(normalised->token, raw)) {
    return {PieceKind::exact, 0, normalised};
  }
  // A token-shaped stretch no entry stands for is reported when its character is a category
  // code; other characters in brackets with digits are ordinary text.
  const auto unlisted = [&]() -> Resolution {
    std::size_t len = 0;
    const auto code = number ? std::optional(number->code) : utf8_decode(inner, 0, &len);
    if (code && category_from_code_point(*code)) return {PieceKind::unknown};
    return {};
  };
  if (number && normalised == nullptr) return unlisted();

  std::call_once(text_indexes_built_, [this] { build_text_indexes(); });
  // Entries without a normalised key are the only ones these indexes can hold for several
  // originals: two keyed entries of one text share their key, settled above.
  bool several = false;
  if (const MappingEntry* e = exact_.find(raw, &several)) {
    if (several) return choose(with_token(raw), raw, inner, groups);
    return {PieceKind::exact, 0, e};
  }
  const std::string key = inner_key(inner);
  if (const MappingEntry* e = fuzzy_.find(key, &several)) {
    if (several) return choose(with_fuzzy_key(key), raw, inner, groups);
    return {PieceKind::loose, 0, e};
  }
  if (normalised != nullptr) return {PieceKind::loose, 0, normalised};
  return unlisted();
}

Restorer::Pieces Restorer::find_pieces(std::string_view text) const {
  Pieces found;
  std::vector<Piece>& pieces = found.list;
  pieces.reserve(text.size() / 32 + 1);
  for_each_token_shape(
      text,
      [&](const TokenMatch& m) {
        // A scanner match that is no token (no entry, no category character) stays a plain
        // segment of its own.
        pieces.push_back(Piece{m.start, m.end, find_match(text, m, found.groups)});
      },
      [&](const DamagedToken& token) {
        // Text between scanner matches may still hold a token an outside service damaged;
        // nothing that stands for one of this list's tokens is left there without a flag.
        Resolution r;
        if (const MappingEntry* e = numbered_.find(token.key)) {
          r = {PieceKind::loose, 0, e};
          // A damaged shape has no token text to tell the entries of its key apart.
          if (!several_.empty()) {
            if (auto it = several_.find(token.key); it != several_.end()) {
              r = ambiguous(it->second, found.groups);
            }
          }
        } else if (token.placeholder_edge && category_from_code_point(token.key.code)) {
          r = {PieceKind::unknown};
        } else {
          return;
        }
        pieces.push_back(Piece{token.start, token.end, r});
      });
  return found;
}

std::string Restorer::write_text(std::string_view text, const std::vector<Piece>& pieces,
                                 bool fuzzy_confirmed) {
  // Written in place at its exact length.
  std::string out;
  const std::size_t bytes = restored_size(text, pieces, fuzzy_confirmed).bytes;
  out.resize_and_overwrite(bytes, [&](char* to, std::size_t) {
    std::size_t at = 0;
    const auto put = [&](std::string_view piece) {
      std::memcpy(to + at, piece.data(), piece.size());
      at += piece.size();
    };
    std::size_t cursor = 0;
    for (const Piece& p : pieces) {
      if (!restores(p, fuzzy_confirmed)) continue;
      put(text.substr(cursor, p.start - cursor));
      put(p.found.entry->orig);
      cursor = p.end;
    }
    put(text.substr(cursor));
    return at;
  });
  return out;
}

std::string Restorer::restore_text(std::string_view text, bool fuzzy_confirmed) const {
  if (text.empty()) return {};
  return write_text(text, find_pieces(text).list, fuzzy_confirmed);
}

namespace {

// The distinct originals of an ambiguous group, in list order.
std::vector<std::string> candidates_of(const std::vector<const MappingEntry*>& group) {
  std::vector<std::string> out;
  for (const MappingEntry* e : group) {
    bool seen = false;
    for (const std::string& c : out) seen = seen || c == e->orig;
    if (!seen) out.push_back(e->orig);
  }
  return out;
}

}  // namespace

DocRestoreResult Restorer::restore(std::string_view doc_id, std::string_view text,
                                   bool fuzzy_confirmed) const {
  DocRestoreResult result;
  result.docId = std::string(doc_id);
  if (text.empty()) return result;

  // The pieces first, so that the segment list and the restored text are each allocated once at
  // their exact sizes: growing a list of tens of thousands of segments, or a text of a megabyte,
  // costs more than finding the tokens.
  const Pieces found = find_pieces(text);
  const std::vector<Piece>& pieces = found.list;
  const Sizes sizes = restored_size(text, pieces, fuzzy_confirmed);
  result.segments.reserve(sizes.segments);

  // Then the restored text and the segments in one pass over the pieces, each segment's strings
  // copied once, at their sizes, into the list.
  std::vector<RestoreSegment>& out = result.segments;
  result.restoredText.resize_and_overwrite(sizes.bytes, [&](char* to, std::size_t) {
    std::size_t at = 0;
    const auto put = [&](std::string_view piece) {
      std::memcpy(to + at, piece.data(), piece.size());
      at += piece.size();
    };
    const auto plain = [&](std::string_view piece) {
      if (piece.empty()) return;
      put(piece);
      out.emplace_back(std::in_place_type<PlainSegment>,
                       in_place([&] { return PlainSegment{std::string(piece)}; }));
    };
    std::size_t cursor = 0;
    for (const Piece& p : pieces) {
      plain(text.substr(cursor, p.start - cursor));
      cursor = p.end;
      const std::string_view raw = text.substr(p.start, p.end - p.start);
      const Resolution& r = p.found;
      if (r.kind == PieceKind::none) {
        plain(raw);
        continue;
      }
      if (restores(p, fuzzy_confirmed)) {
        // A token found only loosely is restored once the user confirmed this document.
        put(r.entry->orig);
        out.emplace_back(std::in_place_type<RestoredSegment>, in_place([&] {
                           return RestoredSegment{r.entry->token, r.entry->orig};
                         }));
        ++result.exactCount;
        continue;
      }
      // Everything else keeps the text as it came back.
      put(raw);
      switch (r.kind) {
        case PieceKind::loose:
          out.emplace_back(std::in_place_type<FuzzySegment>, in_place([&] {
                             return FuzzySegment{std::string(raw), r.entry->token, r.entry->orig};
                           }));
          ++result.fuzzyCount;
          break;
        case PieceKind::ambiguous:
          out.emplace_back(std::in_place_type<AmbiguousSegment>, in_place([&] {
                             return AmbiguousSegment{std::string(raw), r.entry->token,
                                                     candidates_of(found.groups[r.group])};
                           }));
          ++result.ambiguousCount;
          break;
        case PieceKind::unknown:
          out.emplace_back(std::in_place_type<UnknownSegment>,
                           in_place([&] { return UnknownSegment{std::string(raw)}; }));
          ++result.unknownCount;
          break;
        case PieceKind::none:
        case PieceKind::exact:
          assert(false && "settled above");
          break;
      }
    }
    plain(text.substr(cursor));
    return at;
  });
  return result;
}

DocRestoreResult restore_document(std::string_view doc_id, std::string_view text,
                                  const std::vector<MappingEntry>& mappings, bool fuzzy_confirmed) {
  if (text.empty()) return DocRestoreResult{.docId = std::string(doc_id)};
  return Restorer(mappings).restore(doc_id, text, fuzzy_confirmed);
}

}  // namespace qr
