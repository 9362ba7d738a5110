// The BERT normalizer of `tokenizer.json`, keeping for every output character the byte range
// of the input character it came from.
#ifndef QR_REDACTOR_TOKENIZER_BERT_NORMALIZER_H_
#define QR_REDACTOR_TOKENIZER_BERT_NORMALIZER_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace qr {

// A normalized character and the input bytes [start, end) it stands for. Characters that one
// input character expands into (decomposition, lower-casing, spaces round CJK) share its range.
struct NormChar {
  char32_t cp;
  uint32_t start;
  uint32_t end;
};

struct BertNormalizerOptions {
  bool enabled = true;  // false: the text passes through unchanged ("normalizer": null)
  bool clean_text = true;
  bool handle_chinese_chars = true;
  bool strip_accents = true;  // already resolved: a null in the file means "same as lowercase"
  bool lowercase = true;
};

// Appends the normalized form of `text` to `out`; ranges are offset by `base`. Invalid UTF-8
// bytes become U+FFFD first (and are then dropped by clean_text, as the reference does).
void bert_normalize(const BertNormalizerOptions& opts, std::string_view text, uint32_t base,
                    std::vector<NormChar>& out);

// Splitting classes of the BERT pre-tokenizer.
bool is_bert_whitespace(char32_t cp);
bool is_bert_punctuation(char32_t cp);

}  // namespace qr

#endif  // QR_REDACTOR_TOKENIZER_BERT_NORMALIZER_H_
