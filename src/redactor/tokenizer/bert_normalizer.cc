/*
 * Turns UTF-8 text into a list of code points, each carrying the byte range of the source
 * character it came from. bert_normalize decodes one character at a time, drops or replaces it
 * under clean_text, and hands it to an Emitter, which strips marks before lower-casing. One source
 * character may give no entry, one, or several with the same range.
 */
#include "redactor/tokenizer/bert_normalizer.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/text.h"

namespace qr {
namespace {

bool is_cjk(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) ||
         (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

// Control, format, surrogate, private-use and unassigned characters, less \t \n \r.
bool is_other(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r') return false;
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x80) return false;
  return (U_GET_GC_MASK(c) & U_GC_C_MASK) != 0;
}

// Combining marks start at U+0300, so lower code points skip the property look-up.
bool is_mark(char32_t c) { return c >= 0x300 && (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// Fetched once and owned by ICU, so never deleted; push tests it for null.
const icu::Normalizer2* nfd() {
  static const icu::Normalizer2* n = [] {
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFDInstance(status);
  }();
  return n;
}

// Full lower-casing of one character, without context: U+0130 is the only character whose
// unconditional lower-case form is longer than one character.
void lower_into(char32_t c, char32_t* buf, int* n) {
  if (c < 0x80) {
    buf[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    *n = 1;
  } else if (c == 0x130) {
    buf[0] = 'i';
    buf[1] = 0x307;
    *n = 2;
  } else {
    buf[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    *n = 1;
  }
}

// Made afresh for each source character; it holds references, so it must not outlive the caller's
// options and output.
struct Emitter {
  const BertNormalizerOptions& opts;
  std::vector<NormChar>& out;
  uint32_t start;
  uint32_t end;

  void lower_and_push(char32_t c) {
    if (!opts.lowercase) {
      out.push_back({c, start, end});
      return;
    }
    char32_t buf[2];
    int n = 0;
    lower_into(c, buf, &n);
    for (int i = 0; i < n; ++i) out.push_back({buf[i], start, end});
  }

  void push(char32_t c) {
    // No character below U+00C0 has a canonical decomposition or is a mark.
    if (!opts.strip_accents || c < 0xC0) {
      lower_and_push(c);
      return;
    }
    icu::UnicodeString decomposition;
    // Without a decomposition the character stands for itself, unless it is a bare mark, which is
    // dropped.
    if (!nfd() || !nfd()->getDecomposition(static_cast<UChar32>(c), decomposition)) {
      if (!is_mark(c)) lower_and_push(c);
      return;
    }
    // É becomes E and U+0301: the mark goes, and E is pushed with the range of both original
    // bytes. The index moves by UTF-16 units, two for a surrogate pair.
    for (int32_t i = 0; i < decomposition.length();) {
      const UChar32 d = decomposition.char32At(i);
      i += U16_LENGTH(d);
      if (!is_mark(static_cast<char32_t>(d))) lower_and_push(static_cast<char32_t>(d));
    }
  }
};

}  // namespace

bool is_bert_whitespace(char32_t cp) { return is_white_space(cp); }

// ASCII symbols such as $, + and ^ count as punctuation here, though Unicode classes them as
// symbols.
bool is_bert_punctuation(char32_t c) {
  if (c < 0x80) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
  }
  return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0;
}

void bert_normalize(const BertNormalizerOptions& opts, std::string_view text, uint32_t base,
                    std::vector<NormChar>& out) {
  out.reserve(out.size() + text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    char32_t c;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if (auto d = utf8_decode(text, pos, &len)) {
      c = *d;
    } else {
      // A malformed byte is consumed alone, so the loop always advances.
      c = 0xFFFD;
      len = 1;
    }
    // Offsets are shifted by base: with base 100, a three-byte character at position 6 gets 106 to
    // 109.
    Emitter em{opts, out, base + static_cast<uint32_t>(pos),
               base + static_cast<uint32_t>(pos + len)};
    pos += len;
    if (!opts.enabled) {
      out.push_back({c, em.start, em.end});
      continue;
    }
    if (opts.clean_text) {
      // is_other spares tab, line feed and carriage return so that the next line can turn them
      // into spaces.
      if (c == 0 || c == 0xFFFD || is_other(c)) continue;
      if (c == '\t' || c == '\n' || c == '\r' || is_white_space(c)) c = ' ';
    }
    if (opts.handle_chinese_chars && is_cjk(c)) {
      // The added spaces take the ideograph's own range, so 中 at bytes 0 to 3 gives three entries,
      // all 0 to 3.
      out.push_back({U' ', em.start, em.end});
      em.push(c);
      out.push_back({U' ', em.start, em.end});
      continue;
    }
    em.push(c);
  }
}

}  // namespace qr
