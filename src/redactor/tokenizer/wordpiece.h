// The WordPiece model: greedy longest-match-first sub-words over one pre-tokenized word.
#ifndef QR_REDACTOR_TOKENIZER_WORDPIECE_H_
#define QR_REDACTOR_TOKENIZER_WORDPIECE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "redactor/tokenizer/bert_normalizer.h"

namespace qr {

struct StringViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using Vocab = std::unordered_map<std::string, int64_t, StringViewHash, std::equal_to<>>;

// A token of the model with its range of input bytes.
struct Piece {
  int64_t id;
  uint32_t start;
  uint32_t end;
};

struct WordPiece {
  Vocab vocab;
  int64_t unk_id = 0;
  std::string prefix = "##";
  std::size_t max_input_chars_per_word = 100;
  std::size_t max_key_bytes = 0;  // longest vocabulary entry, bounds the match search
  // Entries of exactly one character: most words of Chinese text are one character long, and an
  // integer key is much cheaper to look up than a string.
  std::unordered_map<char32_t, int64_t> single_chars;

  // Call after filling `vocab`.
  void index_single_chars();

  // Appends the pieces of the word `chars` (non-empty) to `out`. A word that is too long or has
  // a position where nothing matches becomes one unknown token over the whole word.
  void tokenize(const NormChar* chars, std::size_t n, std::vector<Piece>& out) const;
};

}  // namespace qr

#endif  // QR_REDACTOR_TOKENIZER_WORDPIECE_H_
