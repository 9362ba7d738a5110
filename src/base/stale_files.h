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

// Removes the entries of `dir` whose name `is_ours` accepts and that were last changed at least
// `min_age` ago: regular files, and folders together with the regular files and folders inside
// them. Only entries owned by this user are touched, and a symbolic link is never followed (one
// met inside a folder keeps that folder). A missing or unreadable `dir` is left alone. Answers
// how many entries of `dir` were removed.
int remove_stale_temporaries(const std::filesystem::path& dir, const TempNameFn& is_ours,
                             std::chrono::seconds min_age = kStaleTempAge);

}  // namespace qr

#endif  // QR_BASE_STALE_FILES_H_
