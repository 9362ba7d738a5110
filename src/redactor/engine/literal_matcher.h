// Multi-pattern literal search: leftmost-longest, non-overlapping matches on exact bytes. Among
// the matches starting leftmost the longest wins; the scan then resumes at its end. The same
// automata as the dictionary layer, so both searches are one pass linear in the text.
#ifndef QR_REDACTOR_ENGINE_LITERAL_MATCHER_H_
#define QR_REDACTOR_ENGINE_LITERAL_MATCHER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "redactor/dictionary/aho_corasick.h"
#include "redactor/dictionary/utf8_automaton.h"

namespace qr {

struct LiteralMatch {
  std::size_t pattern;  // index into the pattern list given to the constructor
  std::size_t start;
  std::size_t end;
};

class LiteralMatcher {
 public:
  // Empty patterns are ignored; for equal patterns the first index is reported. Running out of
  // memory while building throws std::bad_alloc, as any allocation would.
  explicit LiteralMatcher(const std::vector<std::string>& patterns);

  // `work` as in LeftmostLongestMatcher::find_all.
  std::vector<LiteralMatch> find_all(std::string_view text, std::size_t* work = nullptr) const;

 private:
  // Stepping by character when every pattern is valid UTF-8 (mapping texts always are).
  std::variant<Utf8LeftmostLongestMatcher, LeftmostLongestMatcher> automaton_;
};

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_LITERAL_MATCHER_H_
