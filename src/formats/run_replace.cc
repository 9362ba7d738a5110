#include "formats/run_replace.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qr {
namespace {

bool is_continuation(std::string_view s, std::size_t pos) {
  return pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80;
}

// Longest common beginning of `a` and `b` counted in whole characters: the byte prefix, moved back
// to a character start in both texts (中 and 丰 share two lead bytes but no character).
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t p = 0;
  while (p < n && a[p] == b[p]) ++p;
  while (p > 0 && (is_continuation(a, p) || is_continuation(b, p))) --p;
  return p;
}

// Longest common tail of `a` and `b` in whole characters.
std::size_t common_suffix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t q = 0;
  while (q < n && a[a.size() - 1 - q] == b[b.size() - 1 - q]) ++q;
  while (q > 0 && (is_continuation(a, a.size() - q) || is_continuation(b, b.size() - q))) --q;
  return q;
}

}  // namespace

std::optional<std::vector<std::string>> compute_run_preserving_replacements(
    const std::vector<std::string>& runs, const Replacer& replacer) {
  if (runs.empty()) return std::nullopt;

  std::string joined;
  std::vector<std::size_t> start(runs.size()), end(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    start[i] = joined.size();
    joined += runs[i];
    end[i] = joined.size();
  }
  const std::string replaced = replacer(joined);
  if (replaced == joined) return std::nullopt;

  const std::string_view j = joined, n = replaced;
  const std::size_t p = common_prefix(j, n);
  const std::size_t q = common_suffix(j.substr(p), n.substr(p));
  const std::size_t d = j.size() - q;
  const std::string_view middle = n.substr(p, n.size() - q - p);
  const bool insertion = p == d;

  std::size_t f = 0;
  while (f + 1 < runs.size() && (insertion ? end[f] < p : end[f] <= p)) ++f;
  std::size_t l = f;
  if (!insertion) {
    l = runs.size() - 1;
    while (l > f && start[l] >= d) --l;
  }

  std::vector<std::string> out = runs;
  if (f == l) {
    out[f] = std::string(j.substr(start[f], p - start[f]))
                 .append(middle)
                 .append(j.substr(d, end[f] - d));
  } else {
    out[f] = std::string(j.substr(start[f], p - start[f])).append(middle);
    for (std::size_t i = f + 1; i < l; ++i) out[i].clear();
    out[l] = std::string(j.substr(d, end[l] - d));
  }
  return out;
}

}  // namespace qr
