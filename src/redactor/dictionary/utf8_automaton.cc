#include "redactor/dictionary/utf8_automaton.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "redactor/dictionary/pattern_trie.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qr {
namespace {

constexpr std::uint32_t kEndsPattern = std::uint32_t{1} << 31;
constexpr std::uint32_t kStateMask = kEndsPattern - 1;
constexpr std::uint32_t kHeaderWords = 7;

// Bit of a symbol in a state's 64-bit child mask: most steps look for a child that is not there,
// and the mask settles that without reading the list.
inline std::uint64_t mask_bit(std::uint32_t sym) {
  return std::uint64_t{1} << ((sym * 0x9E3779B1u) >> 26);
}
// Lists longer than this are binary searched.
constexpr std::uint32_t kLinearScanMax = 12;

}  // namespace

// The character that ends at `end`: its symbol and byte length. A text is cut into characters
// and single invalid bytes the same way from either end, because a byte that is not a
// continuation byte always begins a piece; so the piece ending at `end` is the whole character
// that begins at the nearest such byte and ends exactly at `end`, or else the single byte
// before `end`.
[[gnu::always_inline]] inline std::uint32_t Utf8LeftmostLongestMatcher::symbol_before(
    const std::uint8_t* p, std::size_t end, std::size_t* len) const {
  *len = 1;
  const std::uint8_t last = p[end - 1];
  if (last < 0x80) return pages_[std::size_t{page_of_block_[0]} * 256 + last];
  if ((last & 0xC0) != 0x80) return 0;
  if (end >= 3) {
    // Three bytes (every CJK character): a lead byte of E0 to EF before two continuation
    // bytes, valid when the second is within the range that lead allows (no overlong forms, no
    // surrogates), as the full decoder below would find.
    const std::uint8_t b0 = p[end - 3], b1 = p[end - 2];
    if (b0 >= 0xE0 && b0 <= 0xEF && (b1 & 0xC0) == 0x80) {
      const std::uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
      if (b1 < lo || b1 > hi) return 0;
      *len = 3;
      const char32_t cp = (char32_t{b0} & 0x0F) << 12 | (char32_t{b1} & 0x3F) << 6 | (last & 0x3F);
      return pages_[std::size_t{page_of_block_[cp >> 8]} * 256 + (cp & 0xFF)];
    }
  }
  for (std::size_t k = 2; k <= 4 && k <= end; ++k) {
    const std::uint8_t lead = p[end - k];
    if ((lead & 0xC0) == 0x80) continue;
    std::size_t got = 0;
    const auto decoded =
        utf8_decode(std::string_view(reinterpret_cast<const char*>(p + end - k), k), 0, &got);
    if (!decoded || got != k) return 0;
    *len = k;
    const char32_t cp = *decoded;
    return pages_[std::size_t{page_of_block_[cp >> 8]} * 256 + (cp & 0xFF)];
  }
  return 0;
}

inline std::uint32_t Utf8LeftmostLongestMatcher::step(std::uint32_t s, std::uint32_t sym,
                                                      std::size_t& hops) const {
  for (;;) {
    ++hops;
    if (s == 0) return root_row_[sym];
    const std::uint32_t* r = &nodes_[s];
    const std::uint64_t mask = std::uint64_t{r[5]} | std::uint64_t{r[6]} << 32;
    if ((mask & mask_bit(sym)) == 0) {
      s = r[1];
      continue;
    }
    const std::uint32_t n = r[0];
    const std::uint32_t* syms = r + kHeaderWords;
    if (n <= kLinearScanMax) {
      for (std::uint32_t k = 0; k < n; ++k) {
        if (syms[k] == sym) return syms[n + k];
      }
    } else {
      const std::uint32_t* it = std::lower_bound(syms, syms + n, sym);
      if (it != syms + n && *it == sym) return it[n];
    }
    s = r[1];
  }
}

Result<Utf8LeftmostLongestMatcher> Utf8LeftmostLongestMatcher::build(
    const std::vector<std::string_view>& patterns) {
  try {
    Utf8LeftmostLongestMatcher m;
    std::uint64_t total = 0;
    for (const auto p : patterns) {
      if (!is_valid_utf8(p)) return Err("词条不是有效的 UTF-8 文本");
      total += p.size();
    }
    if (total >= kStateMask / 16 || patterns.size() >= kNoPattern) return Err("词库过大");

    // Symbols in order of first appearance, with the byte length of their character. The
    // search's lookup table doubles as the map while building.
    m.page_of_block_.assign(0x110000 >> 8, 0);
    m.pages_.assign(256, 0);
    auto symbol_slot = [&m](char32_t cp) -> std::uint32_t& {
      std::uint16_t& page = m.page_of_block_[cp >> 8];
      if (page == 0) {
        page = static_cast<std::uint16_t>(m.pages_.size() / 256);
        m.pages_.resize(m.pages_.size() + 256, 0);
      }
      return m.pages_[std::size_t{page} * 256 + (cp & 0xFF)];
    };
    std::vector<std::uint8_t> symbol_len{0};
    PatternTrie<std::uint32_t> trie;
    trie.root_child.assign(1, 0);
    trie.reserve(total / 2 + 1);
    std::vector<std::pair<char32_t, std::size_t>> chars;  // of one pattern, with byte lengths
    for (std::uint32_t i = 0; i < patterns.size(); ++i) {
      const std::string_view p = patterns[i];
      if (p.empty()) continue;
      // Characters in reverse order: the search reads the text from its end.
      chars.clear();
      for (std::size_t pos = 0, len = 0; pos < p.size(); pos += len) {
        chars.emplace_back(*utf8_decode(p, pos, &len), len);
      }
      std::uint32_t s = 0;
      for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        const auto [cp, len] = *it;
        std::uint32_t& sym = symbol_slot(cp);
        if (sym == 0) {
          sym = static_cast<std::uint32_t>(symbol_len.size());
          symbol_len.push_back(static_cast<std::uint8_t>(len));
          trie.root_child.push_back(0);
        }
        s = trie.step_or_add(s, sym);
      }
      m.ends_root_step_[static_cast<std::uint8_t>(p.back())] = true;
      trie.end_pattern(s, i);
    }
    const auto symbols = static_cast<std::uint32_t>(symbol_len.size());

    const NumberedTrie<std::uint32_t> a = number_breadth_first(
        trie, symbols, [&symbol_len](std::uint32_t sym) { return symbol_len[sym]; });
    const std::uint32_t n = a.size();
    m.state_count_ = n;
    trie = {};

    // Pack the records in breadth-first order; the root's record only holds its header.
    std::vector<std::uint32_t> offset(n);
    std::size_t words = 0;
    for (std::uint32_t s = 0; s < n; ++s) {
      offset[s] = static_cast<std::uint32_t>(words);
      words += kHeaderWords + (s == 0 ? 0 : 2 * std::size_t{a.children(s)});
      if (words > kStateMask) return Err("词库过大");
    }
    auto target = [&](std::uint32_t t) {
      return offset[t] | (a.out_len[t] != 0 ? kEndsPattern : 0);
    };
    m.root_row_.resize(symbols);
    for (std::uint32_t sym = 0; sym < symbols; ++sym) m.root_row_[sym] = target(a.root_row[sym]);
    m.nodes_.assign(words, 0);
    for (std::uint32_t s = 0; s < n; ++s) {
      std::uint32_t* r = &m.nodes_[offset[s]];
      const std::uint32_t c = s == 0 ? 0 : a.children(s), begin = a.child_begin[s];
      r[0] = c;
      r[1] = offset[a.fail[s]];
      r[2] = a.depth[s];
      r[3] = a.out_len[s];
      r[4] = a.out_pattern[s];
      std::uint64_t mask = 0;
      for (std::uint32_t j = 0; j < c; ++j) {
        mask |= mask_bit(a.child_symbol[begin + j]);
        r[kHeaderWords + j] = a.child_symbol[begin + j];
        r[kHeaderWords + c + j] = target(a.child_target[begin + j]);
      }
      r[5] = static_cast<std::uint32_t>(mask);
      r[6] = static_cast<std::uint32_t>(mask >> 32);
    }
    std::size_t listed = 0;
    for (int b = 0; b < 256; ++b) {
      if (!m.ends_root_step_[b]) continue;
      if (listed < m.root_step_bytes_.size()) {
        m.root_step_bytes_[listed] = static_cast<std::uint8_t>(b);
      }
      ++listed;
    }
    if (listed <= m.root_step_bytes_.size()) {
      m.root_step_byte_count_ = static_cast<std::uint8_t>(listed);
      // Unused places repeat the first byte, so the search compares with all four.
      for (std::size_t k = listed; k < m.root_step_bytes_.size(); ++k) {
        m.root_step_bytes_[k] = m.root_step_bytes_[0];
      }
    }
    return m;
  } catch (const std::bad_alloc&) {
    return Err("内存不足");
  } catch (const std::length_error&) {
    return Err("内存不足");
  }
}

// The largest position at most `end` after a byte that ends a root step, or 0.
std::size_t Utf8LeftmostLongestMatcher::skip_at_root(const std::uint8_t* bytes,
                                                     std::size_t end) const {
#if defined(__SSE2__)
  if (root_step_byte_count_ != 0) {
    auto splat = [](std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); };
    const __m128i b0 = splat(root_step_bytes_[0]), b1 = splat(root_step_bytes_[1]),
                  b2 = splat(root_step_bytes_[2]), b3 = splat(root_step_bytes_[3]);
    while (end >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end - 16));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, b0), _mm_cmpeq_epi8(v, b1)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, b2), _mm_cmpeq_epi8(v, b3)));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) return end - 16 + static_cast<std::size_t>(32 - __builtin_clz(mask));
      end -= 16;
    }
  }
#endif
  while (end > 0 && !ends_root_step_[bytes[end - 1]]) --end;
  return end;
}

std::vector<AcMatch> Utf8LeftmostLongestMatcher::find_all(std::string_view text,
                                                          std::size_t* work) const {
  if (state_count_ <= 1) return {};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // Right to left, one step per character, recording the longest pattern starting at each
  // character (see LeftmostLongestMatcher::find_all).
  std::vector<AcMatch> starts;
  starts.reserve(text.size() / 16);
  std::uint32_t s = 0;
  std::size_t steps = 0, len = 0;
  for (std::size_t i = text.size(); i > 0; i -= len) {
    if (s == 0) {
      // At the root a character leads nowhere unless it is the last of some pattern, and such
      // a character ends in one of a few bytes: step over the rest without decoding. Landing
      // inside a character is harmless: a piece that is not a whole character there decodes
      // as symbol 0, which leaves the root; and a whole character ending at a position is the
      // piece ending there in every reading of the text, so stepping on from it stays in step.
      i = skip_at_root(bytes, i);
      if (i == 0) break;
    }
    const std::uint32_t t = step(s, symbol_before(bytes, i, &len), steps);
    s = t & kStateMask;
    if (t & kEndsPattern)
      starts.push_back(AcMatch{nodes_[s + 4], i - len, i - len + nodes_[s + 3]});
  }
  if (work != nullptr) *work = steps + starts.size();
  return leftmost_longest(starts);
}

std::size_t Utf8LeftmostLongestMatcher::memory_bytes() const {
  return sizeof(*this) + page_of_block_.capacity() * 2 + pages_.capacity() * 4 +
         root_row_.capacity() * 4 + nodes_.capacity() * 4;
}

}  // namespace qr
