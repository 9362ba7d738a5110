#include "base/stale_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

namespace qr {
namespace {

// Staging folders hold one file; anything deeper than this is not ours.
constexpr int kMaxDepth = 4;

std::vector<std::string> names_in(int dir_fd) {
  std::vector<std::string> names;
  const int copy = ::dup(dir_fd);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

bool remove_entry(int dir_fd, const std::string& name, int depth);

// Empties the folder `name` of `dir_fd` and removes it; false when anything stayed.
bool remove_folder(int dir_fd, const std::string& name, int depth) {
  if (depth > kMaxDepth) return false;
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool all = true;
  for (const auto& inner : names_in(fd)) all = remove_entry(fd, inner, depth + 1) && all;
  ::close(fd);
  return all && ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool remove_entry(int dir_fd, const std::string& name, int depth) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (st.st_uid != ::getuid()) return false;
  if (S_ISREG(st.st_mode)) return ::unlinkat(dir_fd, name.c_str(), 0) == 0;
  if (S_ISDIR(st.st_mode)) return remove_folder(dir_fd, name, depth);
  return false;
}

}  // namespace

int remove_stale_temporaries(const std::filesystem::path& dir, const TempNameFn& is_ours,
                             std::chrono::seconds min_age) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const std::time_t newest = std::time(nullptr) - static_cast<std::time_t>(min_age.count());
  int removed = 0;
  for (const auto& name : names_in(fd)) {
    if (!is_ours(name)) continue;
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_mtime > newest) continue;
    if (remove_entry(fd, name, 0)) ++removed;
  }
  ::close(fd);
  return removed;
}

}  // namespace qr
