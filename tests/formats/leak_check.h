// The check that an exported package holds no original: every entry name and every entry's
// bytes are searched for every original as written, XML-escaped, percent-encoded, in UTF-16 and
// as decimal character references, and so is every package embedded in it, at any depth.
#ifndef QR_TESTS_FORMATS_LEAK_CHECK_H_
#define QR_TESTS_FORMATS_LEAK_CHECK_H_

#include <filesystem>
#include <string>
#include <vector>

#include "formats/writer_fixture.h"

namespace qr::testing {

inline std::string xml_escaped(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

inline std::string percent_encoded(const std::string& s, bool lower) {
  const char* hex = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 && b != ' ' && b != '%') {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

// The UTF-16 form of UTF-8 text (a part stored in UTF-16, an OLE object's strings).
inline std::string utf16_of(const std::string& s, bool little_endian) {
  std::string out;
  const auto unit = [&](unsigned u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += little_endian ? lo : hi;
    out += little_endian ? hi : lo;
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    unsigned cp = len == 1 ? b : b & (0xFF >> (len + 1));
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// Every character as a decimal character reference (&#24352;&#19977;).
inline std::string character_references(const std::string& s) {
  std::string out;
  const std::string le = utf16_of(s, true);
  for (std::size_t i = 0; i + 1 < le.size(); i += 2) {
    const unsigned u = static_cast<unsigned char>(le[i]) | static_cast<unsigned char>(le[i + 1])
                                                               << 8;
    out += "&#" + std::to_string(u) + ";";
  }
  return out;
}

inline bool is_package_name(const std::string& name) {
  for (const char* ext : {".docx", ".docm", ".xlsx", ".xlsm"}) {
    if (name.ends_with(ext)) return true;
  }
  return false;
}

// "entry: original" for every place where an original still stands; an entry that is a package
// itself (an embedded document) is searched entry by entry as well ("a.xlsx → entry: original"),
// since its parts are compressed and a search of its bytes would find nothing.
inline std::vector<std::string> find_originals_in(
    const std::vector<writer_testing::ReadEntry>& entries,
    const std::vector<std::string>& originals, const std::string& prefix = "") {
  std::vector<std::string> found;
  for (const auto& entry : entries) {
    if (is_package_name(entry.name)) {
      for (auto& f : find_originals_in(writer_testing::read_zip_bytes(entry.data), originals,
                                       prefix + entry.name + " → ")) {
        found.push_back(std::move(f));
      }
    }
    for (const std::string& orig : originals) {
      if (orig.empty()) continue;
      for (const std::string& form :
           {orig, xml_escaped(orig), percent_encoded(orig, false), percent_encoded(orig, true),
            utf16_of(orig, true), utf16_of(orig, false), character_references(orig)}) {
        if (entry.name.find(form) != std::string::npos ||
            entry.data.find(form) != std::string::npos) {
          found.push_back(prefix + entry.name + ": " + orig);
          break;
        }
      }
    }
  }
  return found;
}

inline std::vector<std::string> find_originals(const std::filesystem::path& package,
                                               const std::vector<std::string>& originals) {
  return find_originals_in(writer_testing::read_zip(package), originals);
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_LEAK_CHECK_H_
