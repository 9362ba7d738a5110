/*
 * Splits one word into the longest vocabulary entries from left to right. Single characters are
 * answered from their own index; longer words are re-encoded to UTF-8 and looked up by shrinking
 * candidates.
 */
#include "redactor/tokenizer/wordpiece.h"

#include "base/text.h"

namespace qr {

void WordPiece::index_single_chars() {
  single_chars.clear();
  for (const auto& [key, id] : vocab) {
    std::size_t len = 0;
    auto cp = utf8_decode(key, 0, &len);
    // Only keys that are one whole character qualify, so "##a" stays out.
    if (cp && len == key.size()) single_chars.emplace(*cp, id);
  }
}

void WordPiece::tokenize(const NormChar* chars, std::size_t n, std::vector<Piece>& out) const {
  const Piece whole{unk_id, chars[0].start, chars[n - 1].end};
  if (n > max_input_chars_per_word) {
    out.push_back(whole);
    return;
  }
  if (n == 1) {
    auto it = single_chars.find(chars[0].cp);
    out.push_back(it == single_chars.end() ? whole : Piece{it->second, whole.start, whole.end});
    return;
  }
  // Per-thread scratch: the tokenizer is shared read-only between threads.
  thread_local std::string word;
  thread_local std::string key;
  thread_local std::vector<uint32_t> at;
  word.clear();
  // Maps character positions to byte offsets, with one extra entry for the end: "aé" gives 0, 1,
  // 3.
  at.resize(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    at[i] = static_cast<uint32_t>(word.size());
    if (chars[i].cp < 0x80) {
      word.push_back(static_cast<char>(chars[i].cp));
    } else {
      utf8_append(word, chars[i].cp);
    }
  }
  at[n] = static_cast<uint32_t>(word.size());

  const std::size_t mark = out.size();
  std::size_t start = 0;
  while (start < n) {
    // Later pieces are looked up with the prefix, so its bytes count towards the bound.
    const std::size_t extra = start > 0 ? prefix.size() : 0;
    std::size_t end = n;
    while (end > start && at[end] - at[start] + extra > max_key_bytes) --end;
    const int64_t* found = nullptr;
    for (; end > start; --end) {
      std::string_view sub(word.data() + at[start], at[end] - at[start]);
      Vocab::const_iterator it;
      if (start == 0) {
        it = vocab.find(sub);
      } else {
        key.assign(prefix);
        key.append(sub);
        it = vocab.find(std::string_view(key));
      }
      if (it != vocab.end()) {
        found = &it->second;
        break;
      }
    }
    if (!found) {
      // Drops this word's earlier pieces but keeps those of previous words.
      out.resize(mark);
      out.push_back(whole);
      return;
    }
    out.push_back({*found, chars[start].start, chars[end - 1].end});
    start = end;
  }
}

}  // namespace qr
