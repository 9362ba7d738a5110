// Keeping a stored file that no longer parses before a save replaces it.
//
// A damaged settings.json, dictionary.json or pack file is still the user's data (a hand edit gone
// wrong, a half-restored backup). Loading falls back to defaults, and the next save would silently
// write over it; instead it is first renamed to "<name>.broken-<UTC time>" beside the original.
#ifndef QR_SETTINGS_SET_ASIDE_H_
#define QR_SETTINGS_SET_ASIDE_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

// True when the text is a valid file of its kind.
using ParsesFn = std::function<bool(std::string_view text)>;

// When `path` is a regular file whose text cannot be read or does not parse, renames it to
// "{path}.broken-{UTC time}" ("-2", "-3" … added when an earlier one of the same second is there:
// it is never replaced) and answers that path. A missing file, a folder or a file that parses is
// left alone (an empty path). Fails with `failure` (a message with one "{}" for the system's error
// text) when the rename fails, so the caller does not go on to overwrite it.
Result<std::filesystem::path> set_aside_if_unparsable(const std::filesystem::path& path,
                                                      const ParsesFn& parses,
                                                      std::string_view failure);

// A file name that set_aside_if_unparsable gave: the original's name, the time of the set-aside
// as written, and the copy's number within that second (1 for the first, then 2, 3 …).
struct SetAsideName {
  std::string original;
  std::string time;
  int copy = 1;

  // Later set-asides order after earlier ones.
  friend bool operator<(const SetAsideName& a, const SetAsideName& b) {
    return a.time != b.time ? a.time < b.time : a.copy < b.copy;
  }
};

// None for any name that is not "<original>.broken-<time>" or "<original>.broken-<time>-<n>".
std::optional<SetAsideName> parse_set_aside_name(std::string_view file_name);

}  // namespace qr

#endif  // QR_SETTINGS_SET_ASIDE_H_
