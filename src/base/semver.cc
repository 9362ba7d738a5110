/*
 * Parses a version by cutting suffixes off its end: the build text from the first `+`, then the
 * pre-release from the first `-`, after which exactly three numbers must remain. Comparison works
 * on the stored texts and relies on what the parser enforces, above all that numeric pre-release
 * identifiers have no leading zeros.
 */
#include "base/semver.h"

#include <charconv>

#include "base/message.h"

namespace qr {
namespace {

// Accepts `0` but not `01`. A number too large for 64 bits sets `ec`, and the end check refuses
// leftovers such as the `x` of `1x`.
bool parse_number(std::string_view part, std::uint64_t* out) {
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
  auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), *out);
  return ec == std::errc() && p == part.data() + part.size();
}

// Build texts may hold `001`, pre-releases may not, hence the flag. A leading, trailing or doubled
// dot yields an empty identifier and fails.
bool valid_identifiers(std::string_view text, bool numeric_no_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return false;
    bool all_digits = true;
    for (char c : id) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alnum && c != '-') return false;
      if (c < '0' || c > '9') all_digits = false;
    }
    if (numeric_no_leading_zero && all_digits && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool all_digits(std::string_view id) {
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return !id.empty();
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Valid numeric identifiers have no leading zero, so the longer one is the larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // At equal length byte order is numeric order, so digits are never converted and cannot
    // overflow.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build goes first because it may hold hyphens: in `1.0.0+a-b` the `-` starts no
  // pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!valid_identifiers(v.build, false)) return Err(message("版本号无效: {}", text));
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!valid_identifiers(v.pre, true)) return Err(message("版本号无效: {}", text));
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return Err(message("版本号无效: {}", text));
    if (!parse_number(core.substr(0, dot), parts[i])) return Err(message("版本号无效: {}", text));
    core = i < 2 ? core.substr(dot + 1) : std::string_view();
  }
  return v;
}

// Gives back the exact text for a parsed version, since the parser refuses leading zeros and empty
// suffixes.
std::string semver_text(const SemVer& v) {
  std::string out = message("{}.{}.{}", v.major, v.minor, v.patch);
  if (!v.pre.empty()) out += "-" + v.pre;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() == b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;
  }
  std::string_view x = a.pre, y = b.pre;
  while (true) {
    std::size_t dx = x.find('.'), dy = y.find('.');
    // `alpha.1` against `alpha.beta`: the first pair ties, then `1` is numeric and ranks below
    // `beta`.
    if (int c = compare_identifier(x.substr(0, dx), y.substr(0, dy)); c != 0) return c;
    if (dx == std::string_view::npos || dy == std::string_view::npos) {
      // All shared identifiers tied, so the list that ends first ranks lower: `alpha` is below
      // `alpha.1`.
      if ((dx == std::string_view::npos) == (dy == std::string_view::npos)) return 0;
      return dx == std::string_view::npos ? -1 : 1;
    }
    x.remove_prefix(dx + 1);
    y.remove_prefix(dy + 1);
  }
}

}  // namespace qr
