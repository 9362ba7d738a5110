// Feeds the values the shell keeps for the page one message per line, all to one instance, so
// kept values are put back into later messages. An expanded message must be one JSON object with
// "cmd" and "args" and nothing held left; a message without "held" must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/held_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  qr::HeldValues held;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    qr::Result<std::string> out = held.expand(line);
    if (!out) continue;
    if (line.find("\"held\"") == std::string::npos) {
      if (*out != line) std::abort();
      continue;
    }
    if (*out == line) continue;  // a "held" that is not the top level's
    auto v = nlohmann::json::parse(*out, nullptr, /*allow_exceptions=*/false);
    if (!v.is_object() || v.size() != 2 || !v.contains("cmd") || !v.contains("args")) std::abort();
  }
  return 0;
}
