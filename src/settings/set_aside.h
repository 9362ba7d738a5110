// Keeping a stored file that no longer parses before a save replaces it.
//
// A damaged settings.json or built-in pack file is still the user's data (a hand edit gone wrong,
// a half-restored backup). Loading falls back to defaults, and the next save would silently write
// over it; instead the save first renames it to "<name>.broken-<UTC time>" beside the original.
#ifndef QR_SETTINGS_SET_ASIDE_H_
#define QR_SETTINGS_SET_ASIDE_H_

#include <filesystem>
#include <functional>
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

}  // namespace qr

#endif  // QR_SETTINGS_SET_ASIDE_H_
