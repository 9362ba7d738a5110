#include "restore/restore.h"

#include <array>
#include <unordered_map>

#include "base/text.h"
#include "redactor/rules/pattern.h"
#include "restore/token_forms.h"

namespace qr {

namespace {

constexpr std::string_view kScannerPattern =
    R"(([〔【\[\(（])\s*([\u4e00-\u9fa5]\s*\d{2,})\s*([〕】\]\)）]))";

bool is_token_bracket(char32_t cp) {
  switch (cp) {
    case U'(':
    case U')':
    case U'[':
    case U']':
    case U'【':
    case U'】':
    case U'〔':
    case U'〕':
    case U'（':
    case U'）':
      return true;
    default:
      return false;
  }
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

// Byte length of the last code point of `text` if it decodes; 0 otherwise.
std::size_t last_char(std::string_view text, char32_t* cp) {
  std::size_t start = text.size();
  while (start > 0 && text.size() - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  std::size_t len = 0;
  auto decoded = utf8_decode(text, start, &len);
  if (!decoded || start + len != text.size()) return 0;
  *cp = *decoded;
  return len;
}

}  // namespace

const RE2& token_scanner() {
  static const RE2* re = compile_fixed_pattern(kScannerPattern).release();
  return *re;
}

std::string_view token_scanner_pattern_text() { return kScannerPattern; }

std::string strip_brackets(std::string_view text) {
  for (;;) {
    std::size_t len = 0;
    auto cp = text.empty() ? std::nullopt : utf8_decode(text, 0, &len);
    if (!cp || !is_token_bracket(*cp)) break;
    text.remove_prefix(len);
  }
  for (;;) {
    char32_t cp = 0;
    std::size_t len = last_char(text, &cp);
    if (len == 0 || !is_token_bracket(cp)) break;
    text.remove_suffix(len);
  }
  return remove_white_space(text);
}

namespace {

// The token without its brackets, as a view into it, when that equals its fuzzy key (no blank
// inside, as in every minted token).
std::optional<std::string_view> peeled_without_blanks(std::string_view token) {
  std::string_view inner = token;
  std::size_t len = 0;
  while (!inner.empty()) {
    auto cp = utf8_decode(inner, 0, &len);
    if (!cp || !is_token_bracket(*cp)) break;
    inner.remove_prefix(len);
  }
  char32_t last = 0;
  while ((len = last_char(inner, &last)) != 0 && is_token_bracket(last)) inner.remove_suffix(len);
  for (std::size_t i = 0; i < inner.size(); i += len) {
    auto cp = utf8_decode(inner, i, &len);
    if (!cp) {
      len = 1;
      continue;
    }
    if (is_white_space(*cp)) return std::nullopt;
  }
  return inner;
}

// True when `key` (category character, digits) is already in normalised form: ASCII digits, at
// least two, and no leading zero beyond the padding.
bool is_normalised_key(std::string_view key) {
  std::size_t len = 0;
  auto code = key.size() < 5 ? std::nullopt : utf8_decode(key, 0, &len);
  if (!code || len != 3 || *code < 0x4E00 || *code > 0x9FA5) return false;
  std::string_view digits = key.substr(3);
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return digits.size() == 2 || digits[0] != '0';
}

}  // namespace

Restorer::Restorer(const std::vector<MappingEntry>& mappings) {
  // Later entries replace earlier ones in every index. Minted tokens need no key of their own:
  // the views point into the list.
  exact_.reserve(mappings.size());
  fuzzy_.reserve(mappings.size());
  normalised_.reserve(mappings.size());
  for (const MappingEntry& e : mappings) {
    exact_.assign(e.token, &e);
    if (auto view = peeled_without_blanks(e.token)) {
      fuzzy_.assign(*view, &e);
      if (is_normalised_key(*view)) {
        normalised_.assign(*view, &e);
        continue;
      }
      if (auto normal = normalised_token_key(*view))
        normalised_.assign_owned(std::move(*normal), &e);
      continue;
    }
    std::string key = strip_brackets(e.token);
    if (auto normal = normalised_token_key(key)) normalised_.assign_owned(std::move(*normal), &e);
    fuzzy_.assign_owned(std::move(key), &e);
  }
}

const MappingEntry* Restorer::find_loose(std::string_view inner) const {
  if (const MappingEntry* e = fuzzy_.find(remove_white_space(inner))) return e;
  if (auto key = normalised_token_key(inner)) return normalised_.find(*key);
  return nullptr;
}

namespace {

void append_plain(std::string_view plain, DocRestoreResult& result) {
  if (plain.empty()) return;
  result.restoredText.append(plain);
  result.segments.emplace_back(PlainSegment{std::string(plain)});
}

// A token found only loosely is restored once the user confirmed this document, and held back
// as it stands until then.
void append_loose(std::string_view raw, const MappingEntry& e, bool fuzzy_confirmed,
                  DocRestoreResult& result) {
  if (fuzzy_confirmed) {
    result.restoredText.append(e.orig);
    result.segments.emplace_back(RestoredSegment{e.token, e.orig});
    ++result.exactCount;
  } else {
    result.restoredText.append(raw);
    result.segments.emplace_back(FuzzySegment{std::string(raw), e.token, e.orig});
    ++result.fuzzyCount;
  }
}

}  // namespace

// Text between scanner matches may still hold a token an outside service damaged; nothing that
// stands for one of this list's tokens is left there without a flag.
void Restorer::restore_plain(std::string_view plain, bool fuzzy_confirmed,
                             DocRestoreResult& result) const {
  if (normalised_.empty()) return append_plain(plain, result);
  std::size_t cursor = 0;
  for_each_damaged_token(plain, [&](const DamagedToken& token) {
    const MappingEntry* e = normalised_.find(token.key);
    if (e == nullptr) return;
    append_plain(plain.substr(cursor, token.start - cursor), result);
    append_loose(plain.substr(token.start, token.end - token.start), *e, fuzzy_confirmed, result);
    cursor = token.end;
  });
  append_plain(plain.substr(cursor), result);
}

DocRestoreResult Restorer::restore(std::string_view doc_id, std::string_view text,
                                   bool fuzzy_confirmed) const {
  DocRestoreResult result;
  result.docId = std::string(doc_id);
  if (text.empty()) return result;

  // Growing the segment list is much of the cost on token-dense text, so the matches are found
  // first and the list is sized once.
  std::vector<TokenMatch> matches;
  for (auto m = next_token_match(text, 0); m; m = next_token_match(text, m->end)) {
    matches.push_back(*m);
  }
  result.restoredText.reserve(text.size());
  result.segments.reserve(2 * matches.size() + 1);
  std::size_t cursor = 0;
  for (const TokenMatch& m : matches) {
    restore_plain(text.substr(cursor, m.start - cursor), fuzzy_confirmed, result);
    cursor = m.end;
    std::string_view raw = text.substr(m.start, m.end - m.start);
    if (const MappingEntry* e = exact_.find(raw)) {
      result.restoredText.append(e->orig);
      result.segments.emplace_back(RestoredSegment{e->token, e->orig});
      ++result.exactCount;
      continue;
    }
    if (const MappingEntry* e =
            find_loose(text.substr(m.inner_start, m.inner_end - m.inner_start))) {
      append_loose(raw, *e, fuzzy_confirmed, result);
      continue;
    }
    // An unknown token stays as its own plain segment.
    append_plain(raw, result);
  }
  restore_plain(text.substr(cursor), fuzzy_confirmed, result);
  return result;
}

DocRestoreResult restore_document(std::string_view doc_id, std::string_view text,
                                  const std::vector<MappingEntry>& mappings, bool fuzzy_confirmed) {
  if (text.empty()) return DocRestoreResult{.docId = std::string(doc_id)};
  return Restorer(mappings).restore(doc_id, text, fuzzy_confirmed);
}

}  // namespace qr
