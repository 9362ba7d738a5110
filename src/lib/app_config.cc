/*
 * Parses and prints semantic versions and fills in the application's fixed configuration. The
 * parser peels off the build metadata, then the pre-release part, and reads what is left as
 * exactly three numbers; a malformed piece at any step gives the same error, quoting the full
 * text. The configuration passes its built-in version through that parser, so a malformed constant
 * makes it fail.
 */
#include "lib/app_config.h"

#include <charconv>

#include "base/message.h"

// The release server and its signing key are build options; both stay empty until a release
// pipeline exists, and the updater then reports that no endpoint is configured.
#ifndef QR_UPDATE_ENDPOINT
#define QR_UPDATE_ENDPOINT ""
#endif
#ifndef QR_UPDATE_PUBKEY
#define QR_UPDATE_PUBKEY ""
#endif

namespace qr {
namespace {

constexpr std::string_view kVersion = "0.3.0";

// Refuses an empty part, a leading zero ("01", though "0" passes), a sign, trailing characters and
// values beyond 64 bits.
bool parse_number(std::string_view part, std::uint64_t* out) {
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
  auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), *out);
  return ec == std::errc() && p == part.data() + part.size();
}

bool valid_identifiers(std::string_view text, bool numeric_no_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Catches leading, doubled and trailing dots: for "a." the next start equals the size, where
    // substr still gives an empty view.
    if (id.empty()) return false;
    bool all_digits = true;
    for (char c : id) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alnum && c != '-') return false;
      if (c < '0' || c > '9') all_digits = false;
    }
    // With the flag set, "rc.01" is refused while "rc.0" and "rc.0a" pass; build metadata is
    // checked without it, so "001" is fine there.
    if (numeric_no_leading_zero && all_digits && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build is cut off first because it may itself contain '-': "1.0.0+a-b" has the build "a-b"
  // and no pre-release.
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

// Gives back exactly the text parse_semver accepted: leading zeros are refused there, and so is a
// bare "-" or "+", so an empty field means the part was absent.
std::string semver_text(const SemVer& v) {
  std::string out = message("{}.{}.{}", v.major, v.minor, v.patch);
  if (!v.pre.empty()) out += "-" + v.pre;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

Result<AppConfig> build_app_config() {
  AppConfig c;
  c.product_title = "栖砚文档脱敏专家";
  auto version = parse_semver(kVersion);
  if (!version) return Err(version.error());
  c.version = *version;
  c.identifier = "com.orvane.redaction";
  c.description = "栖砚文档脱敏专家 - 跨平台本地离线文档脱敏与无损还原桌面软件";
  c.short_name = "orvane-redaction";
  c.window = WindowConfig{.label = "main",
                          .page = "index.html",
                          .title = c.product_title,
                          .width = 1320,
                          .height = 840,
                          .min_width = 1060,
                          .min_height = 680};
  c.csp = std::string(kContentSecurityPolicy);
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  std::string_view endpoint = QR_UPDATE_ENDPOINT;
  if (!endpoint.empty()) c.updater.endpoints.emplace_back(endpoint);
  c.updater.pubkey = QR_UPDATE_PUBKEY;
  return c;
}

}  // namespace qr
