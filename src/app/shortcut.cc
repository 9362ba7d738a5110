/*
 * Turns a typed key combination into a Shortcut and a Shortcut into accelerator text.
 * parse_shortcut splits at "+", gives every token but the last to apply_modifier and the last to
 * key_name, and one unknown token rejects the whole text. Aliases collapse on the way, so "Esc"
 * and "Escape" parse to equal values.
 */
#include "app/shortcut.h"

#include <array>
#include <utility>
#include <vector>

#include "base/text.h"

namespace qr {
namespace {

// Named keys, written in lower case, and their keysyms.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kNamedKeys = {{
    {"space", "space"},
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"minus", "minus"},
    {"equal", "equal"},
    {"comma", "comma"},
    {"period", "period"},
    {"slash", "slash"},
}};

// Punctuation typed as a character is stored under its keysym name. "+" cannot appear here, since
// the parser has already split at it.
constexpr std::array<std::pair<char, std::string_view>, 11> kPunctuation = {{
    {'-', "minus"},
    {'=', "equal"},
    {',', "comma"},
    {'.', "period"},
    {'/', "slash"},
    {';', "semicolon"},
    {'\'', "apostrophe"},
    {'[', "bracketleft"},
    {']', "bracketright"},
    {'\\', "backslash"},
    {'`', "grave"},
}};

// Tries the forms from the most specific to the table: one character, function key, "KeyA" and
// "Digit7" codes, then named keys. Letters come back in lower case, so "R" and "KeyR" both give
// "r".
std::optional<std::string> key_name(std::string_view token) {
  std::string t = ascii_lower(token);
  if (t.size() == 1) {
    char c = t[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return t;
    for (auto [ch, name] : kPunctuation) {
      if (ch == c) return std::string(name);
    }
    return std::nullopt;
  }
  // No named key of two or three letters starts with "f", so a mismatch here can be final.
  if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      n = n * 10 + (t[i] - '0');
    }
    // The test on t[1] refuses leading zeros: "f5" gives "F5" and "f24" gives "F24", while "f05"
    // and "f25" are rejected.
    if (n >= 1 && n <= 24 && t[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  if (t.size() == 4 && t.starts_with("key") && t[3] >= 'a' && t[3] <= 'z') return t.substr(3);
  if (t.size() == 6 && t.starts_with("digit") && t[5] >= '0' && t[5] <= '9') return t.substr(5);
  for (auto [name, sym] : kNamedKeys) {
    if (name == t) return std::string(sym);
  }
  return std::nullopt;
}

bool apply_modifier(std::string_view token, Shortcut* s) {
  std::string t = ascii_lower(token);
  // The assignment doubles as the true result. Repeating a modifier just sets the same flag again.
  if (t == "alt" || t == "option") return s->alt = true;
  if (t == "shift") return s->shift = true;
  if (t == "ctrl" || t == "control" || t == "commandorcontrol" || t == "cmdorctrl") {
    return s->control = true;
  }
  if (t == "super" || t == "meta" || t == "cmd" || t == "command") return s->super = true;
  return false;
}

}  // namespace

std::optional<Shortcut> parse_shortcut(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // There is at least one token, even for an empty text, so tokens.back() below is valid. "Alt+"
    // yields "Alt" and an empty token, which key_name refuses.
    tokens.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Shortcut s;
  // The bound is written as i + 1 so that the last token is left for the key; a lone "F5" skips
  // the loop and parses without modifiers.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!apply_modifier(tokens[i], &s)) return std::nullopt;
  }
  auto key = key_name(tokens.back());
  if (!key) return std::nullopt;
  s.key = *key;
  return s;
}

// The modifier order is fixed, whatever order was typed: "Shift+Alt+R" gives "<Alt><Shift>r".
std::string gtk_accelerator(const Shortcut& s) {
  std::string out;
  if (s.control) out += "<Control>";
  if (s.alt) out += "<Alt>";
  if (s.shift) out += "<Shift>";
  if (s.super) out += "<Super>";
  return out + s.key;
}

}  // namespace qr
