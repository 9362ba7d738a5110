// The check that an exported package holds no original: every entry name and every entry's
// bytes are searched for every original as written, XML-escaped and percent-encoded.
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

// "entry: original" for every place where an original still stands.
inline std::vector<std::string> find_originals(const std::filesystem::path& package,
                                               const std::vector<std::string>& originals) {
  std::vector<std::string> found;
  for (const auto& entry : writer_testing::read_zip(package)) {
    for (const std::string& orig : originals) {
      if (orig.empty()) continue;
      for (const std::string& form :
           {orig, xml_escaped(orig), percent_encoded(orig, false), percent_encoded(orig, true)}) {
        if (entry.name.find(form) != std::string::npos ||
            entry.data.find(form) != std::string::npos) {
          found.push_back(entry.name + ": " + orig);
          break;
        }
      }
    }
  }
  return found;
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_LEAK_CHECK_H_
