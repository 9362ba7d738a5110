// Multi-pattern literal search: Aho-Corasick with leftmost-longest, non-overlapping matches on
// exact bytes. Among the matches starting leftmost the longest wins; the scan then resumes at its
// end.
#ifndef QR_REDACTOR_ENGINE_LITERAL_MATCHER_H_
#define QR_REDACTOR_ENGINE_LITERAL_MATCHER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

struct LiteralMatch {
  std::size_t pattern;  // index into the pattern list given to the constructor
  std::size_t start;
  std::size_t end;
};

class LiteralMatcher {
 public:
  // Empty patterns are ignored; for equal patterns the first index is reported.
  explicit LiteralMatcher(const std::vector<std::string>& patterns);

  std::vector<LiteralMatch> find_all(std::string_view text) const;

 private:
  struct State {
    std::vector<std::pair<unsigned char, std::uint32_t>> next;  // sorted by byte
    std::uint32_t fail = 0;
    std::uint32_t depth = 0;
    // The longest pattern that is a suffix of this state's string (own or through `fail`).
    std::uint32_t out_len = 0;
    std::uint32_t out_pattern = 0;
  };

  std::uint32_t child(std::uint32_t state, unsigned char byte) const;
  std::uint32_t step(std::uint32_t state, unsigned char byte) const;

  std::vector<State> states_;
  std::uint32_t root_next_[256] = {};  // dense transitions of the root, 0 = stay at root
};

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_LITERAL_MATCHER_H_
