// A reader of `tokenizer.json` files of the BERT WordPiece family, with exact byte offsets.
//
// The local named-entity models ship their tokenizer as a `tokenizer.json`; nothing on the
// platform reads that format for C++, so this module does: the BERT normalizer, the BERT
// pre-tokenizer, the WordPiece model, added tokens, the template post-processor, truncation and
// padding. Every token carries the byte range of the input text it came from, through removed
// characters, inserted spaces, canonical decomposition and lower-casing, so spans found by a
// model land exactly on the original text.
//
// Anything outside that family fails to load with a clear message; the caller then falls back to
// detection without the model.
#ifndef QR_REDACTOR_TOKENIZER_TOKENIZER_H_
#define QR_REDACTOR_TOKENIZER_TOKENIZER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qr {

// One entry per token, as parallel arrays (the model wants them that way). Offsets are byte
// offsets into the encoded text; tokens that the tokenizer inserted (template specials, padding)
// have the range [0, 0).
struct Encoding {
  std::vector<int64_t> ids;
  std::vector<int64_t> type_ids;
  std::vector<int64_t> attention_mask;
  std::vector<uint8_t> special_tokens_mask;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> ends;

  std::size_t size() const { return ids.size(); }
};

class Tokenizer {
 public:
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Reads and validates a `tokenizer.json`. The error text is Chinese and says what is wrong.
  static Result<std::unique_ptr<Tokenizer>> from_file(const std::string& path);
  static Result<std::unique_ptr<Tokenizer>> from_json(std::string_view json_text);

  // Encodes one sequence. Read-only: safe to call from several threads at once. Texts longer than
  // 4 GiB are refused (offsets are 32-bit).
  Result<Encoding> encode(std::string_view text, bool add_special_tokens = true) const;

  struct Impl;

 private:
  explicit Tokenizer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qr

#endif  // QR_REDACTOR_TOKENIZER_TOKENIZER_H_
