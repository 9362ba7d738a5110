#include "settings/set_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "settings/utc_time.h"

namespace qr {
namespace {

// Set-aside copies of one file within one second: more means something keeps breaking it.
constexpr int kMaxTries = 100;

}  // namespace

Result<std::filesystem::path> set_aside_if_unparsable(const std::filesystem::path& path,
                                                      const ParsesFn& parses,
                                                      std::string_view failure) {
  // Only a regular file can be the user's data; a folder in the way is left for the write to
  // report.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::filesystem::path();
  auto text = read_file_text(path);
  if (text && parses(*text)) return std::filesystem::path();
  const std::string base = path.string() + ".broken-" + current_utc_iso8601();
  for (int n = 1; n <= kMaxTries; ++n) {
    std::string aside = n == 1 ? base : message("{}-{}", base, n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return std::filesystem::path(std::move(aside));
    }
    if (errno != EEXIST) break;
  }
  return Err(message(failure, os_error_text(errno)));
}

std::optional<SetAsideName> parse_set_aside_name(std::string_view file_name) {
  static constexpr std::string_view kMark = ".broken-";
  const std::size_t mark = file_name.rfind(kMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  std::string_view rest = file_name.substr(mark + kMark.size());
  SetAsideName name{std::string(file_name.substr(0, mark)), {}, 1};
  // The time ends in "Z"; a number after it counts the copies of one second.
  const std::size_t z = rest.rfind('Z');
  if (z == std::string_view::npos || z == 0) return std::nullopt;
  std::string_view number = rest.substr(z + 1);
  if (!number.empty()) {
    if (number.size() < 2 || number.size() > 4 || number[0] != '-' || number[1] == '0') {
      return std::nullopt;
    }
    int n = 0;
    for (char c : number.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n < 2) return std::nullopt;
    name.copy = n;
  }
  name.time = std::string(rest.substr(0, z + 1));
  return name;
}

}  // namespace qr
