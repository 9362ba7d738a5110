/*
 * Extracts the host, and a non-default port, from a URL text. url_host_and_port splits off scheme,
 * credentials and port, then parse_host sends the host text down one of three paths: IPv6 in
 * brackets, an opaque host for non-special schemes, or a decoded domain that may turn out to be an
 * IPv4 address. A nullopt on the way means that the text does not parse, and extract_domain then
 * falls back to cutting a plain piece out of it.
 */
#include "telemetry/url_host.h"

#include <fmt/format.h>
#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/text.h"

namespace qr {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Callers must check is_hex first. 'B' becomes 'b', and 'b' - 'a' + 10 is 11.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return lower(c) - 'a' + 10;
}

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// `file` has no default port but still counts as special, so it is named separately.
bool is_special(std::string_view scheme) { return default_port(scheme) || scheme == "file"; }

bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// One IPv4 part: decimal, 0x-hex or 0-octal. nullopt when it is not a number.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  // Tested before the octal case, because "0x1F" also begins with '0'.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // A bare "0x" has no digits left and counts as zero.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c)) {
      d = hex_value(c);
    } else if (radix == 10 && is_digit(c)) {
      d = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      d = c - '0';
    } else {
      return std::nullopt;
    }
    // The clamp below keeps this product well inside 64 bits however many digits follow, and a
    // clamped value still exceeds the largest limit in parse_ipv4, 2^32.
    value = value * radix + d;
    if (value > 0xFFFFFFFFull * 256) value = 0xFFFFFFFFull * 256;  // clamp: already too large
  }
  return value;
}

// Returns at least one part, even for an empty input, so callers may use back() unchecked. "1.2."
// gives "1", "2" and "".
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = parse_ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (ipv4 >> 24) & 255, (ipv4 >> 16) & 255, (ipv4 >> 8) & 255,
                     ipv4 & 255);
}

std::optional<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  // `piece` is the next slot to fill and `compress` the slot just after a "::", or -1 when none
  // was seen. The "::" takes up one slot itself, which stays zero.
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  // Past the end this yields NUL, which is no digit, dot or colon, so the lookaheads below need no
  // length checks.
  auto at = [&](std::size_t i) -> char { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hex, so go back and read them again as decimal. The four bytes
      // fill two slots, which is why at most six may be taken already.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (p < in.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A leading zero must stand alone, so "01" is refused.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal bytes share one slot: 192 then 168 gives 192 * 256 + 168, or 0xC0A8. The
        // slot therefore advances after the second and the fourth byte.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // "1:" fails here, while "1::" passes because its second colon is handled at the top of the
      // loop.
      if (p >= in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // The groups after the "::" move to the end. For "1::2" `compress` is 2 and `piece` is 3, so
    // one swap takes the 2 from slot 2 to slot 7 and leaves zeros between.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    // A nonzero group leaves j equal to i, so without the extra step the loop would not end.
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // A group written before the run has already added its ':', so only a run at the very start
      // needs both.
      out += i == 0 ? "::" : ":";
      // The loop's own increment steps over the last group of the run.
      i += best_len - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(
      UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // The mapped name can be longer than its UTF-8 input. If it still does not fit, ICU sets a
  // failing status and the host is refused.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                     out.data(), static_cast<int32_t>(out.size()), &info, &status);
  uidna_close(idna);
  if (U_FAILURE(status)) return std::nullopt;
  // Hyphen placement and DNS length rules are not checked by URL parsing.
  const uint32_t ignored = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN |
                           UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_EMPTY_LABEL |
                           UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  // ICU reports problems with the name itself in `info.errors` and not in `status`, so both need a
  // check.
  if (info.errors & ~ignored) return std::nullopt;
  // Drops the unused NUL padding, which parse_host would otherwise refuse as forbidden characters.
  out.resize(n);
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails here too, so the length below cannot underflow.
    if (input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    std::string out;
    // An opaque host keeps its case, and only control and non-ASCII bytes are percent-encoded: a
    // UTF-8 "é" becomes "%C3%A9".
    for (unsigned char c : input) {
      if (c != '%' && is_forbidden_host_char(c)) return std::nullopt;
      if (c <= 0x1F || c >= 0x7F) {
        out += fmt::format("%{:02X}", c);
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }
  const std::string domain = percent_decode(input);
  bool ascii_fast = true;
  for (unsigned char c : domain) ascii_fast = ascii_fast && c < 0x80;
  std::string ascii;
  // Plain ASCII needs only lower-casing. A name with one of these prefixes goes through ICU, which
  // checks the encoded label.
  if (ascii_fast && domain.find("xn--") == std::string::npos &&
      domain.find("XN--") == std::string::npos) {
    for (char c : domain) ascii += lower(c);
    if (ascii.empty()) return std::nullopt;
  } else {
    auto converted = domain_to_ascii(domain);
    if (!converted) return std::nullopt;
    ascii = std::move(*converted);
  }
  // This has to follow decoding and mapping, because either can bring in a forbidden character:
  // "a%2Fb" decodes to "a/b".
  for (unsigned char c : ascii) {
    if (is_forbidden_domain_char(c)) return std::nullopt;
  }
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

}  // namespace

std::optional<std::string> url_host_and_port(std::string_view raw) {
  // The parser drops every ASCII tab and newline and trims C0 controls and spaces.
  std::string url;
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  std::size_t b = 0, e = url.size();
  while (b < e && static_cast<unsigned char>(url[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(url[e - 1]) <= 0x20) --e;
  std::string_view s(url.data() + b, e - b);

  if (s.empty() || !is_alpha(s[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < s.size() &&
         (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) {
    ++i;
  }
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  std::string scheme;
  for (char c : s.substr(0, i)) scheme += lower(c);
  std::string_view rest = s.substr(i + 1);
  const bool special = is_special(scheme);
  // A backslash separates like a slash, but only in special schemes.
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };

  if (scheme == "file") {
    // A file URL always has a host, empty unless written as file://host/.
    if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
      rest.remove_prefix(2);
      std::size_t end = 0;
      while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') {
        ++end;
      }
      std::string_view host = rest.substr(0, end);
      const bool drive =
          host.size() == 2 && is_alpha(host[0]) && (host[1] == ':' || host[1] == '|');
      if (host.empty() || drive) return std::string();
      auto parsed = parse_host(host, true);
      if (!parsed) return std::nullopt;
      if (*parsed == "localhost") return std::string();
      return parsed;
    }
    return std::string();
  }

  if (special) {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  } else {
    // "example.com:443" reads as a scheme "example.com" and ends here, so extract_domain uses its
    // fallback and returns the text unchanged.
    if (rest.size() < 2 || rest[0] != '/' || rest[1] != '/') return std::nullopt;
    rest.remove_prefix(2);
  }

  std::size_t end = 0;
  while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view authority = rest.substr(0, end);
  // The last '@' ends the credentials, so "u:p@q@host" leaves "host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }

  std::size_t colon = std::string_view::npos;
  // Colons inside brackets belong to the IPv6 address. In "[::1]:8080" the first one outside
  // starts the port.
  bool in_brackets = false;
  for (std::size_t k = 0; k < authority.size(); ++k) {
    if (authority[k] == '[') in_brackets = true;
    if (authority[k] == ']') in_brackets = false;
    if (authority[k] == ':' && !in_brackets) {
      colon = k;
      break;
    }
  }
  std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty()) {
    if (special) return std::nullopt;
    // A non-special URL may have an empty host, but then nothing may follow it.
    if (colon != std::string_view::npos) return std::nullopt;
    return std::string();
  }
  auto host = parse_host(host_text, special);
  if (!host) return std::nullopt;

  if (colon != std::string_view::npos) {
    std::string_view port_text = authority.substr(colon + 1);
    if (!port_text.empty()) {
      std::uint32_t port = 0;
      for (char c : port_text) {
        if (!is_digit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
        // Tested after each digit, so `port` cannot overflow on a long text.
        if (port > 65535) return std::nullopt;
      }
      // An empty optional equals no port, so a scheme without a default keeps its port. With
      // https, 443 is dropped and 8443 is appended.
      if (default_port(scheme) != static_cast<int>(port)) *host += fmt::format(":{}", port);
    }
  }
  return host;
}

std::string extract_domain(std::string_view url) {
  const std::string_view text = trim(url);
  if (text.empty()) return "unknown";
  if (auto host = url_host_and_port(text)) return *host;
  // Not a URL with a host: the text after the first "://" (up to a second one), up to its first
  // "/". Credentials before an "@" are dropped so they never reach the security status.
  std::string_view piece = text;
  if (auto sep = text.find("://"); sep != std::string_view::npos) {
    piece = text.substr(sep + 3);
    piece = piece.substr(0, piece.find("://"));
  }
  // The cut at the slash comes before the search for '@', so an '@' in a path is not taken for the
  // end of credentials.
  piece = piece.substr(0, piece.find('/'));
  if (auto at = piece.rfind('@'); at != std::string_view::npos) piece.remove_prefix(at + 1);
  return std::string(piece);
}

}  // namespace qr
