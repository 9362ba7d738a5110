// Key-combination texts of the global shortcut ("Alt+Shift+R"): modifier names and one key
// joined by "+", case-insensitive.
#ifndef QR_APP_SHORTCUT_H_
#define QR_APP_SHORTCUT_H_

#include <optional>
#include <string>
#include <string_view>

namespace qr {

struct Shortcut {
  bool alt = false, shift = false, control = false, super = false;
  std::string key;  // the X keysym name, e.g. "r", "F5", "Page_Up"

  bool operator==(const Shortcut&) const = default;
};

// Parses an already trimmed text; nullopt when it is no key combination.
std::optional<Shortcut> parse_shortcut(std::string_view text);

// The GTK accelerator form that keybinder takes, e.g. "<Alt><Shift>r".
std::string gtk_accelerator(const Shortcut& shortcut);

}  // namespace qr

#endif  // QR_APP_SHORTCUT_H_
