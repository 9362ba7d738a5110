// Semantic versions (major.minor.patch, optional pre-release and build texts): parsing,
// printing, and the precedence that decides whether a release is newer.
#ifndef QR_BASE_SEMVER_H_
#define QR_BASE_SEMVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

Result<SemVer> parse_semver(std::string_view text);
std::string semver_text(const SemVer& v);

// Negative, zero or positive as `a` ranks below, equal to or above `b`: the numbers in order,
// then a version with a pre-release below the release itself, pre-release identifiers compared
// one by one (numeric ones as numbers and below alphanumeric ones, a shorter list below a longer
// one with the same start). Build texts play no part.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace qr

#endif  // QR_BASE_SEMVER_H_
