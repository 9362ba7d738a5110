// Removing what an interrupted run left behind: temporary files and staging folders of our own
// naming, found again at the next start.
#ifndef QR_BASE_STALE_FILES_H_
#define QR_BASE_STALE_FILES_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace qr {

// True for a name this program gives its own temporary entries.
using TempNameFn = std::function<bool(std::string_view name)>;

// Temporaries younger than this may belong to a second instance still writing them.
inline constexpr std::chrono::seconds kStaleTempAge{3600};

struct StaleSweep {
  // An entry with anything in it changed more recently than this is left alone.
  std::chrono::seconds min_age = kStaleTempAge;
  // How deep folders are walked; a folder holding deeper ones is not ours and is kept whole.
  int max_depth = 4;
};

// Removes the entry `name` of `dir` when it is ours to remove: owned by this user, a regular file
// or a folder of regular files and folders (a symbolic link is never followed; one met inside a
// folder keeps that folder), and neither it nor anything in it changed within `sweep.min_age`.
// Answers whether it was removed.
bool remove_stale_entry(const std::filesystem::path& dir, std::string_view name,
                        const StaleSweep& sweep);

// `remove_stale_entry` for every entry of `dir` whose name `is_ours` accepts. A missing or
// unreadable `dir` is left alone. Answers how many entries of `dir` were removed.
int remove_stale_temporaries(const std::filesystem::path& dir, const TempNameFn& is_ours,
                             std::chrono::seconds min_age = kStaleTempAge);

}  // namespace qr

#endif  // QR_BASE_STALE_FILES_H_
