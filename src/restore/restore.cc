#include "restore/restore.h"

#include <array>
#include <unordered_map>

#include "base/text.h"
#include "redactor/rules/pattern.h"
#include "redactor/rules/scan.h"
#include "redactor/rules/text_set.h"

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

using EntryMap = std::unordered_map<std::string, const MappingEntry*, TextHash, std::equal_to<>>;

}  // namespace

const RE2& token_scanner() {
  static const RE2* re = compile_fixed_pattern(kScannerPattern).release();
  return *re;
}

namespace {

// The scanner with \d as [0-9], for texts without other decimal digits: same matches, faster.
const RE2& ascii_digit_token_scanner() {
  static const RE2* re = compile_fixed_pattern(kScannerPattern, DigitClass::ascii).release();
  return *re;
}

}  // namespace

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

DocRestoreResult restore_document(std::string_view doc_id, std::string_view text,
                                  const std::vector<MappingEntry>& mappings, bool fuzzy_confirmed) {
  DocRestoreResult result;
  result.docId = std::string(doc_id);
  if (text.empty()) return result;

  // Later entries replace earlier ones in both maps.
  EntryMap exact;
  EntryMap fuzzy;
  exact.reserve(mappings.size());
  fuzzy.reserve(mappings.size());
  for (const MappingEntry& e : mappings) {
    exact.insert_or_assign(e.token, &e);
    fuzzy.insert_or_assign(strip_brackets(e.token), &e);
  }

  std::string& out = result.restoredText;
  out.reserve(text.size());
  std::size_t cursor = 0;
  const RE2& scanner = has_non_ascii_digit(text) ? token_scanner() : ascii_digit_token_scanner();
  for_each_match(scanner, text, [&](const MatchGroups& m) {
    const Group& whole = m[0];
    if (whole.start > cursor) {
      std::string_view plain = text.substr(cursor, whole.start - cursor);
      out.append(plain);
      result.segments.emplace_back(PlainSegment{std::string(plain)});
    }
    cursor = whole.end;
    std::string_view raw = text.substr(whole.start, whole.end - whole.start);
    if (auto it = exact.find(raw); it != exact.end()) {
      const MappingEntry& e = *it->second;
      out.append(e.orig);
      result.segments.emplace_back(RestoredSegment{e.token, e.orig});
      ++result.exactCount;
      return;
    }
    std::string key = remove_white_space(text.substr(m[2].start, m[2].end - m[2].start));
    auto it = fuzzy.find(key);
    if (it == fuzzy.end()) {
      out.append(raw);
      result.segments.emplace_back(PlainSegment{std::string(raw)});
      return;
    }
    const MappingEntry& e = *it->second;
    if (fuzzy_confirmed) {
      out.append(e.orig);
      result.segments.emplace_back(RestoredSegment{e.token, e.orig});
      ++result.exactCount;
    } else {
      out.append(raw);
      result.segments.emplace_back(FuzzySegment{std::string(raw), e.token, e.orig});
      ++result.fuzzyCount;
    }
  });
  if (cursor < text.size()) {
    std::string_view rest = text.substr(cursor);
    out.append(rest);
    result.segments.emplace_back(PlainSegment{std::string(rest)});
  }
  return result;
}

}  // namespace qr
