// The page reaches the back end only through the wrappers in ui/src/bridge/commands.ts. Every
// command they call must be in the command table, every key they send must be one of that
// command's keys, and every key the command requires must be sent; a screen can then never call
// a command or key that does not exist.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "lib/bridge.h"
#include "lib/dispatcher.h"

namespace qr {
namespace {

// Commands the page already calls that the back end does not have yet (none at present). Each
// is removed from this list when it lands (the test says so).
const std::set<std::string> kExpectedMissing = {};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string bridge_file(const char* name) {
  return std::string(QR_TEST_DATA_DIR) + "/../../ui/src/bridge/" + name;
}

std::string trim(std::string s) {
  const auto b = s.find_first_not_of(" \n\t");
  const auto e = s.find_last_not_of(" \n\t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The field names of `export interface Name { ... }` in types.ts.
std::set<std::string> interface_fields(const std::string& types, const std::string& name) {
  std::set<std::string> fields;
  const auto at = types.find("export interface " + name + " {");
  if (at == std::string::npos) return fields;
  const auto end = types.find("\n}", at);
  const std::regex field(R"(\n\s+(\w+)\??:)");
  const std::string body = types.substr(at, end - at);
  for (std::sregex_iterator it(body.begin(), body.end(), field), last; it != last; ++it) {
    fields.insert((*it)[1]);
  }
  return fields;
}

struct PageCall {
  std::string command;
  std::set<std::string> keys;
};

// invoke('name') and invoke<T>('name', { key, key: value, ...spread }).
std::vector<PageCall> page_calls(const std::string& source, const std::string& types) {
  std::vector<PageCall> calls;
  const std::regex call(R"(invoke(?:<[^(]*>)?\(\s*'([a-z_]+)'\s*(,\s*\{)?)");
  for (std::sregex_iterator it(source.begin(), source.end(), call), last; it != last; ++it) {
    PageCall c{(*it)[1], {}};
    if ((*it)[2].matched) {
      std::size_t pos = static_cast<std::size_t>(it->position(0) + it->length(0));
      int depth = 1;
      std::string part;
      std::vector<std::string> parts;
      for (; pos < source.size() && depth > 0; ++pos) {
        const char ch = source[pos];
        if (ch == '{' || ch == '(' || ch == '[') ++depth;
        if (ch == '}' || ch == ')' || ch == ']') --depth;
        if ((ch == ',' && depth == 1) || depth == 0) {
          parts.push_back(trim(part));
          part.clear();
        } else {
          part += ch;
        }
      }
      for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (p.starts_with("...")) {
          // A spread parameter: its declared type's fields.
          const std::regex param("\\(\\s*" + p.substr(3) + R"(\s*:\s*(\w+)\s*\))");
          std::smatch m;
          EXPECT_TRUE(std::regex_search(source, m, param)) << c.command << ": " << p;
          for (const auto& f : interface_fields(types, m[1])) c.keys.insert(f);
          continue;
        }
        c.keys.insert(trim(p.substr(0, p.find(':'))));
      }
    }
    calls.push_back(std::move(c));
  }
  return calls;
}

TEST(PageContract, CommandWrappersMatchTheCommandTable) {
  const std::string source = read_file(bridge_file("commands.ts"));
  const std::string types = read_file(bridge_file("types.ts"));
  ASSERT_FALSE(source.empty());
  const auto calls = page_calls(source, types);
  ASSERT_GT(calls.size(), 30u);
  std::set<std::string> called;
  for (const PageCall& c : calls) {
    called.insert(c.command);
    if (c.command == kDialogOpenCommand) continue;  // the shell's own open dialog
    const CommandEntry* entry = find_command(c.command);
    if (entry == nullptr) {
      EXPECT_TRUE(kExpectedMissing.contains(c.command))
          << "the page calls " << c.command << ", which the back end does not have";
      continue;
    }
    EXPECT_FALSE(kExpectedMissing.contains(c.command))
        << c.command << " is in the back end now: remove it from kExpectedMissing";
    std::set<std::string> known;
    for (const CommandArgKey& k : entry->arg_keys()) {
      known.insert(std::string(k.key));
      if (!k.optional) {
        EXPECT_TRUE(c.keys.contains(std::string(k.key)))
            << c.command << " requires " << k.key << ", which the page does not send";
      }
    }
    for (const std::string& key : c.keys) {
      EXPECT_TRUE(known.contains(key)) << c.command << " has no argument " << key;
    }
  }
  for (const std::string& name : kExpectedMissing) {
    EXPECT_TRUE(called.contains(name)) << name << " is expected but the page never calls it";
  }
}

}  // namespace
}  // namespace qr
