#include "redactor/rules/rule_windows.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text.h"
#include "redactor/rules/number_rules.h"

namespace qr {

namespace {

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

using ByteClass = std::array<bool, 256>;

ByteClass byte_class(std::string_view members) {
  ByteClass c{};
  for (char ch : members) c[static_cast<unsigned char>(ch)] = true;
  return c;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

// The maximal runs of an ASCII class (they lie inside the ASCII runs) that `keep` accepts, each
// with one character of guard on either side. A pattern guarded on both sides by characters
// outside the class can only match such a whole run with its guards, so its match starts where
// the window starts; neighbouring windows may share a guard character and are kept apart.
// `shape` says what every run `keep` accepts has at least: a length and, when not 0, one byte;
// ASCII runs without it are passed over unread (most ASCII runs in Chinese text are short),
// and so are all runs shorter than kLongRun, which no shape accepts.
struct RunShape {
  std::size_t min_size = kLongRun;
  char needs = 0;
};

template <class Keep>
RuleWindows guarded_runs(std::string_view text, const TextAnchors& anchors, const ByteClass& cls,
                         RunShape shape, Keep keep, bool anchored = true) {
  assert(shape.min_size >= kLongRun);
  RuleWindows out;
  out.anchored = anchored;
  const auto* p = bytes_of(text);
  const bool digits_in_class = cls['0'];
  for (const std::uint32_t r : anchors.long_runs) {
    const TextWindow& seg = anchors.ascii_runs[r];
    if (seg.end - seg.start < shape.min_size) continue;
    if (shape.needs != 0 &&
        std::memchr(p + seg.start, shape.needs, seg.end - seg.start) == nullptr) {
      continue;
    }
    // Most runs in Chinese text are bare numbers: one run of the class, with nothing to scan.
    std::size_t i = anchors.digits_only[r] && digits_in_class ? seg.end : seg.start;
    if (i == seg.end && keep(text.substr(seg.start, seg.end - seg.start))) {
      const TextWindow w{chars_back(text, seg.start, 1), chars_forward(text, seg.end, 1)};
      if (anchored) {
        out.windows.push_back(w);
        out.runs.push_back(seg);
      } else {
        add_window(out.windows, w);
      }
    }
    while (i < seg.end) {
      if (!cls[p[i]]) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < seg.end && cls[p[i]]) ++i;
      if (keep(text.substr(start, i - start))) {
        const TextWindow w{chars_back(text, start, 1), chars_forward(text, i, 1)};
        if (anchored) {
          out.windows.push_back(w);
          out.runs.push_back({start, i});
        } else {
          add_window(out.windows, w);
        }
      }
    }
  }
  return out;
}

// Whether a run of bare digits of `size` can hold a number of the rule: a number written in
// groups holds separators, and the only bare forms are the unbroken ones (a mobile number also
// after 86 or 0086).
bool bare_digits_may_hold(RuleId rule, std::size_t size) {
  switch (rule) {
    case RuleId::mobile_phone:
      return size == 11 || size == 13 || size == 15;
    case RuleId::bank_card:
      return size >= 16 && size <= 19;
    default:
      return size == 18;
  }
}

// The number rules' windows: every ASCII run long enough to hold a number of the rule, with one
// character on either side. A number with its guards lies in one such run and the characters next
// to it (a guard of more than one character, a decimal point or an exponent, is ASCII itself), but
// a run may hold several numbers, and a match may start anywhere in it. Most runs in business text
// are bare digits, which are a whole number or none, and are decided here.
RuleWindows number_windows(RuleId rule, std::string_view text, const TextAnchors& anchors) {
  RuleWindows out;
  const std::size_t shortest = shortest_number(rule);
  for (const std::uint32_t r : anchors.long_runs) {
    const TextWindow& seg = anchors.ascii_runs[r];
    const std::size_t size = seg.end - seg.start;
    if (size < shortest) continue;
    const bool bare = anchors.digits_only[r] != 0;
    if (bare && (!bare_digits_may_hold(rule, size) ||
                 !bare_digits_are_number(rule, text.substr(seg.start, size)))) {
      continue;
    }
    out.windows.push_back({chars_back(text, seg.start, 1), chars_forward(text, seg.end, 1)});
    out.runs.push_back(seg);
    out.whole_number.push_back(bare);
  }
  return out;
}

// A set of three-byte characters, looked up by code point (a byte each rather than a bit: the
// sets are read at every run's end and around every capital digit).
using Char3Set = std::vector<std::uint8_t>;

bool char3_in(const Char3Set& set, std::string_view text, std::size_t pos) {
  return pos + 3 <= text.size() && set[three_byte_code_point(bytes_of(text) + pos)] != 0;
}

// The first characters of an amount's unit word after its number: 万 亿 元 人(民币) 美(元/金)
// 欧(元) 港(元/币) 英(镑) 日(元).
bool starts_unit(std::string_view text, std::size_t pos) {
  static const auto* first = new Char3Set(three_byte_roles({{"万亿元人美欧港英日", 1}}));
  return char3_in(*first, text, pos);
}

// Amount windows reach from the start of the number's run over a unit word of up to four
// characters ((万|亿|千|百)? and a unit of up to three).
constexpr int kUnitChars = 4;

std::vector<TextWindow> currency_symbol_windows(std::string_view text, const TextAnchors& anchors) {
  // ¥ (C2 A5), £ (C2 A3), ￥ (EF BF A5), € (E2 82 AC) right before a run, or $ inside one.
  std::vector<TextWindow> out;
  const auto* p = bytes_of(text);
  // Most texts hold no $ at all: one search over the whole text spares one per run.
  const bool dollars = std::memchr(p, '$', text.size()) != nullptr;
  for (const TextWindow& seg : anchors.ascii_runs) {
    const std::size_t s = seg.start;
    std::size_t symbol = SIZE_MAX;
    if (s >= 2 && p[s - 2] == 0xC2 && (p[s - 1] == 0xA5 || p[s - 1] == 0xA3)) symbol = s - 2;
    if (s >= 3 && ((p[s - 3] == 0xEF && p[s - 2] == 0xBF && p[s - 1] == 0xA5) ||
                   (p[s - 3] == 0xE2 && p[s - 2] == 0x82 && p[s - 1] == 0xAC))) {
      symbol = s - 3;
    }
    const void* dollar = dollars ? std::memchr(p + s, '$', seg.end - s) : nullptr;
    if (symbol == SIZE_MAX && dollar == nullptr) continue;
    const std::size_t end = chars_forward(text, seg.end, kUnitChars);
    if (symbol != SIZE_MAX) add_window(out, {symbol, end});
    if (dollar != nullptr) {
      add_window(out,
                 {static_cast<std::size_t>(static_cast<const unsigned char*>(dollar) - p), end});
    }
  }
  return out;
}

std::vector<TextWindow> currency_code_windows(std::string_view text, const TextAnchors& anchors) {
  static constexpr std::array<std::string_view, 7> kCodes = {"RMB", "CNY", "USD", "EUR",
                                                             "HKD", "GBP", "JPY"};
  static const ByteClass letters = byte_class(concat({kUpper, kLower}));
  std::vector<TextWindow> out;
  const auto* p = bytes_of(text);
  for (std::size_t r = 0; r < anchors.ascii_runs.size(); ++r) {
    // A code and the digit after it (blanks between them are ASCII too) share one run.
    const TextWindow& seg = anchors.ascii_runs[r];
    if (anchors.digits_only[r] || seg.end - seg.start < 4) continue;
    std::size_t i = seg.start;
    while (i < seg.end) {
      if (!letters[p[i]]) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < seg.end && letters[p[i]]) ++i;
      // The code must stand after a non-letter and be followed by blanks and a number, so it
      // is a whole run of letters.
      if (i - start != 3) continue;
      const std::string_view word = text.substr(start, 3);
      for (std::string_view code : kCodes) {
        if (word == code) {
          add_window(out, {chars_back(text, start, 1), chars_forward(text, seg.end, kUnitChars)});
          break;
        }
      }
    }
  }
  return out;
}

std::vector<TextWindow> unit_number_windows(std::string_view text, const TextAnchors& anchors) {
  std::vector<TextWindow> out;
  for (const TextWindow& seg : anchors.ascii_runs) {
    if (!starts_unit(text, seg.end)) continue;
    const std::string_view run = text.substr(seg.start, seg.end - seg.start);
    if (run.find_first_of(kDigits) == std::string_view::npos) continue;
    add_window(out, {seg.start, chars_forward(text, seg.end, kUnitChars)});
  }
  return out;
}

// The characters of a written-out amount (the two capital-digit rules): capital digits and their
// units, the currency words before and after, and blanks. A match of either rule is made of these
// only and holds a capital digit (the rule after 人民币 drops the matches without one), so the
// rules need only search the maximal runs of them around the capital digits.
bool in_capital_amount(std::string_view text, std::size_t pos, std::size_t* len) {
  static const auto* chars =
      new Char3Set(three_byte_roles({{"壹贰叁肆伍陆柒捌玖零拾佰仟万亿元圆角分整正人民币", 1}}));
  if (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
    *len = 1;
    return true;
  }
  *len = 3;
  return char3_in(*chars, text, pos);
}

std::vector<TextWindow> capital_amount_windows(std::string_view text, const TextAnchors& anchors) {
  std::vector<TextWindow> out;
  std::size_t len = 0;
  for (std::size_t at : anchors.capital_digits) {
    if (!out.empty() && at < out.back().end) continue;  // inside the last run
    std::size_t start = at;
    while (true) {
      if (start >= 1 && (text[start - 1] == ' ' || text[start - 1] == '\t')) {
        --start;
      } else if (start >= 3 && in_capital_amount(text, start - 3, &len) && len == 3) {
        start -= 3;
      } else {
        break;
      }
    }
    std::size_t end = at;
    while (end < text.size() && in_capital_amount(text, end, &len)) end += len;
    add_window(out, {start, end});
  }
  return out;
}

}  // namespace

std::optional<RuleWindows> rule_windows(RuleId rule, std::string_view text,
                                        const TextAnchors& anchors) {
  static const ByteClass email = byte_class(concat({kDigits, kUpper, kLower, "._%+-@"}));
  static const ByteClass token = byte_class(concat({kDigits, kUpper, kLower, "_-"}));
  static const ByteClass address = byte_class(concat({kDigits, "."}));
  static const ByteClass host = byte_class(concat({kDigits, kUpper, kLower, ".-"}));
  // Each shape below follows from its `keep`.
  switch (rule) {
    case RuleId::mobile_phone:
    case RuleId::id_card:
    case RuleId::bank_card:
    case RuleId::credit_code:
      return number_windows(rule, text, anchors);
    case RuleId::email:  // no guards: the address may start inside its run
      return guarded_runs(
          text, anchors, email, {6, '@'},
          [](std::string_view run) { return run.find('@') != std::string_view::npos; },
          /*anchored=*/false);
    // The three technical rules match a whole run too, so a run must also begin (or end) the
    // way the pattern does: identity and bank card numbers are runs of both classes.
    case RuleId::secret_token:
      return guarded_runs(text, anchors, token, {15}, [](std::string_view run) {
        return run.size() >= 15 &&
               (run.starts_with("sk-") || run.starts_with("AKIA") || run.starts_with("ghp_"));
      });
    case RuleId::private_ipv4:
      return guarded_runs(text, anchors, address, {7, '.'}, [](std::string_view run) {
        return run.size() >= 7 &&
               (run.starts_with("10.") || run.starts_with("172.") || run.starts_with("192.168."));
      });
    case RuleId::internal_host:
      // Ends with ".corp" and holds another dot: six bytes at least.
      return guarded_runs(text, anchors, host, {6, '.'}, [](std::string_view run) {
        return (run.ends_with(".corp") || run.ends_with(".local") || run.ends_with(".internal")) &&
               std::count(run.begin(), run.end(), '.') >= 2;
      });
    case RuleId::amount_after_symbol:
      return RuleWindows{.windows = currency_symbol_windows(text, anchors)};
    case RuleId::amount_after_code:
      return RuleWindows{.windows = currency_code_windows(text, anchors)};
    case RuleId::amount_before_unit:
      return RuleWindows{.windows = unit_number_windows(text, anchors)};
    case RuleId::capital_amount_with_yuan:
    case RuleId::capital_amount_after_rmb:
      return RuleWindows{.windows = capital_amount_windows(text, anchors)};
    default:
      return std::nullopt;
  }
}

bool has_bracketed_year(std::string_view text, const TextAnchors& anchors) {
  static constexpr std::array<char32_t, 4> kOpen = {U'〔', U'【', U'（', U'﹝'};
  for (std::size_t r = 0; r < anchors.ascii_runs.size(); ++r) {
    const TextWindow& seg = anchors.ascii_runs[r];
    const std::string_view run = text.substr(seg.start, seg.end - seg.start);
    auto year_at = [&](std::size_t at) {
      return run.substr(at, 2) == "19" || run.substr(at, 2) == "20";
    };
    if (seg.start >= 3 && year_at(0)) {
      const char32_t c = three_byte_code_point(bytes_of(text) + seg.start - 3);
      for (char32_t o : kOpen) {
        if (c == o) return true;
      }
    }
    if (anchors.digits_only[r]) continue;  // no bracket in it
    for (std::size_t k = 0; k + 1 < run.size(); ++k) {
      if ((run[k] == '[' || run[k] == '(') && year_at(k + 1)) return true;
    }
  }
  return false;
}

}  // namespace qr
