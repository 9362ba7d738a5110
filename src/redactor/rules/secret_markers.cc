// The classification markers (绝密, 机密, 秘密, 工作秘密, 内部资料) found without the pattern:
// every marker holds 密 or begins with 内, so one pass finds those two characters and the
// bytes around each decide which marker, if any, stands there.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "redactor/rules/rules.h"

namespace qr {

namespace {

// A marker's bytes in the text.
struct Marker {
  std::size_t start;
  std::size_t end;
};

bool bytes_at(std::string_view text, std::size_t at, std::string_view what) {
  return at + what.size() <= text.size() && text.compare(at, what.size(), what) == 0;
}

// 密 is E5 AF 86 and 内 is E5 86 85: the second and third bytes tell them apart.
constexpr unsigned char kLead = 0xE5, kSecretMiddle = 0xAF, kSecretLast = 0x86, kInnerMiddle = 0x86,
                        kInnerLast = 0x85;

// Calls `at(pos)` for every 密 or 内, in text order.
template <class F>
void for_each_secret_or_inner(std::string_view text, F&& at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  auto splat = [](unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); };
  const __m128i lead = splat(kLead), secret_middle = splat(kSecretMiddle),
                secret_last = splat(kSecretLast), inner_middle = splat(kInnerMiddle),
                inner_last = splat(kInnerLast);
  auto load = [p](std::size_t from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
  };
  for (; i + 18 <= n; i += 16) {
    const __m128i a = load(i);
    const __m128i is_lead = _mm_cmpeq_epi8(a, lead);
    if (_mm_movemask_epi8(is_lead) == 0) continue;
    const __m128i b = load(i + 1), c = load(i + 2);
    const __m128i secret =
        _mm_and_si128(_mm_cmpeq_epi8(b, secret_middle), _mm_cmpeq_epi8(c, secret_last));
    const __m128i inner =
        _mm_and_si128(_mm_cmpeq_epi8(b, inner_middle), _mm_cmpeq_epi8(c, inner_last));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(is_lead, _mm_or_si128(secret, inner))));
    while (mask != 0) {
      at(i + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; i + 3 <= n; ++i) {
    if (p[i] == kLead && ((p[i + 1] == kSecretMiddle && p[i + 2] == kSecretLast) ||
                          (p[i + 1] == kInnerMiddle && p[i + 2] == kInnerLast))) {
      at(i);
    }
  }
}

}  // namespace

std::vector<std::string> detect_secret_markers(std::string_view text) {
  // Every place a marker matches, ordered by start. No two begin at one place (their first
  // characters differ), and only 工作秘密 and the 秘密 inside it overlap.
  std::vector<Marker> found;
  for_each_secret_or_inner(text, [&](std::size_t i) {
    if (static_cast<unsigned char>(text[i + 1]) == kInnerMiddle) {
      if (bytes_at(text, i, "内部资料")) found.push_back({i, i + 12});
      return;
    }
    if (i >= 9 && bytes_at(text, i - 9, "工作秘")) found.push_back({i - 9, i + 3});
    if (i >= 3 && (bytes_at(text, i - 3, "绝") || bytes_at(text, i - 3, "机") ||
                   bytes_at(text, i - 3, "秘"))) {
      found.push_back({i - 3, i + 3});
    }
  });
  // 内部资料 is found at its start, the others at their end: restore the order of starts.
  std::sort(found.begin(), found.end(),
            [](const Marker& a, const Marker& b) { return a.start < b.start; });
  // A scan from left to right takes the leftmost marker and goes on after it.
  std::vector<std::string> markers;
  std::unordered_set<std::string_view> seen;
  std::size_t from = 0;
  for (const Marker& m : found) {
    if (m.start < from) continue;
    const std::string_view t = text.substr(m.start, m.end - m.start);
    if (seen.insert(t).second) markers.emplace_back(t);
    from = m.end;
  }
  return markers;
}

}  // namespace qr
