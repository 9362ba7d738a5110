#include "formats/replacer.h"

#include <algorithm>

namespace qr {
namespace {

// Beyond this many inserted and deleted characters in one stretch the diff gives up on finding
// the shortest script and reports one edit; a replacer's result differs from its input by a few
// tokens, far below it.
constexpr int kMaxDiff = 1000;

bool is_continuation(std::string_view s, std::size_t pos) {
  return pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80;
}

// Character boundaries of `s` (byte offsets), the end included.
std::vector<std::size_t> char_bounds(std::string_view s) {
  std::vector<std::size_t> out;
  out.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_continuation(s, i)) out.push_back(i);
  }
  out.push_back(s.size());
  return out;
}

struct Chars {
  std::string_view text;
  std::vector<std::size_t> bounds;
  std::size_t size() const { return bounds.size() - 1; }
  std::string_view at(std::size_t i) const {
    return text.substr(bounds[i], bounds[i + 1] - bounds[i]);
  }
};

// Appends an edit, merging it into the previous one when the two touch.
void push_edit(TextEdits& out, std::size_t start, std::size_t end, std::string_view text) {
  if (!out.empty() && out.back().end == start) {
    out.back().end = end;
    out.back().text += text;
    return;
  }
  out.push_back({start, end, std::string(text)});
}

// Shortest edit script (Myers) between the characters of `a` and `b`, as edits on `a` shifted by
// `base`; false when it needs more than kMaxDiff steps.
bool myers(const Chars& a, const Chars& b, std::size_t base, TextEdits& out) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  const int limit = std::min(n + m, kMaxDiff);
  // trace[d] holds V after step d for diagonals -d-1 .. d+1 (index k + d + 1).
  std::vector<std::vector<int>> trace;
  std::vector<int> prev{0, 0, 0};  // step "-1": V[1] = 0
  int found = -1;
  for (int d = 0; d <= limit && found < 0; ++d) {
    std::vector<int> v(static_cast<std::size_t>(2 * d + 3), 0);
    const auto pv = [&](int k) { return prev[static_cast<std::size_t>(k + d)]; };  // d-1 frame
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && pv(k - 1) < pv(k + 1))) ? pv(k + 1) : pv(k - 1) + 1;
      int y = x - k;
      while (x < n && y < m &&
             a.at(static_cast<std::size_t>(x)) == b.at(static_cast<std::size_t>(y))) {
        ++x;
        ++y;
      }
      v[static_cast<std::size_t>(k + d + 1)] = x;
      if (x >= n && y >= m) found = d;
    }
    trace.push_back(v);
    prev = std::move(v);
  }
  if (found < 0) return false;

  // Walk back from (n, m), collecting single-character operations in reverse.
  struct Op {
    bool insert;
    int index;  // into b for an insertion, into a for a deletion
    int at;     // position in a
  };
  std::vector<Op> ops;
  int x = n, y = m;
  for (int d = found; d > 0; --d) {
    const std::vector<int>& v = trace[static_cast<std::size_t>(d - 1)];
    const auto pv = [&](int k) { return v[static_cast<std::size_t>(k + d)]; };
    const int k = x - y;
    const bool down = k == -d || (k != d && pv(k - 1) < pv(k + 1));
    const int pk = down ? k + 1 : k - 1;
    const int px = pv(pk), py = px - pk;
    // The step went from (px, py) one down (insert b[py]) or one right (delete a[px]); the
    // diagonal after it up to (x, y) is equal text.
    if (down) {
      ops.push_back({true, py, px});
    } else {
      ops.push_back({false, px, px});
    }
    x = px;
    y = py;
  }
  std::reverse(ops.begin(), ops.end());
  for (const Op& op : ops) {
    const std::size_t pos = base + a.bounds[static_cast<std::size_t>(op.at)];
    if (op.insert) {
      push_edit(out, pos, pos, b.at(static_cast<std::size_t>(op.index)));
    } else {
      const std::size_t end = base + a.bounds[static_cast<std::size_t>(op.index) + 1];
      push_edit(out, pos, end, {});
    }
  }
  return true;
}

}  // namespace

TextEdits Replacer::edits(std::string_view text) const {
  if (edits_fn_) return edits_fn_(text);
  if (!text_fn_) return {};
  return diff_text_edits(text, text_fn_(text));
}

std::string Replacer::operator()(std::string_view text) const {
  if (text_fn_) return text_fn_(text);
  if (!edits_fn_) return std::string(text);
  return apply_text_edits(text, edits_fn_(text));
}

std::string apply_text_edits(std::string_view text, const TextEdits& edits) {
  std::string out;
  out.reserve(text.size());
  std::size_t cursor = 0;
  for (const TextEdit& e : edits) {
    out.append(text.substr(cursor, e.start - cursor));
    out.append(e.text);
    cursor = e.end;
  }
  out.append(text.substr(cursor));
  return out;
}

TextEdits diff_text_edits(std::string_view before, std::string_view after) {
  if (before == after) return {};
  // Common beginning and end in whole characters (中 and 丰 share two lead bytes, no character).
  const std::size_t n = std::min(before.size(), after.size());
  std::size_t p = 0;
  while (p < n && before[p] == after[p]) ++p;
  while (p > 0 && (is_continuation(before, p) || is_continuation(after, p))) --p;
  std::size_t q = 0;
  while (q < n - p && before[before.size() - 1 - q] == after[after.size() - 1 - q]) ++q;
  while (q > 0 &&
         (is_continuation(before, before.size() - q) || is_continuation(after, after.size() - q))) {
    --q;
  }
  const std::string_view a = before.substr(p, before.size() - q - p);
  const std::string_view b = after.substr(p, after.size() - q - p);
  TextEdits out;
  if (a.empty() || b.empty() || !myers({a, char_bounds(a)}, {b, char_bounds(b)}, p, out)) {
    out.clear();
    out.push_back({p, p + a.size(), std::string(b)});
  }
  return out;
}

}  // namespace qr
