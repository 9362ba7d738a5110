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

// Whether the entry and everything in it were last changed no later than `newest` and are ours:
// owned by this user, regular files and folders only, no deeper than `max_depth`.
bool quiet_and_ours(int dir_fd, const std::string& name, std::time_t newest, int depth,
                    int max_depth) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (st.st_uid != ::getuid() || st.st_mtime > newest) return false;
  if (S_ISREG(st.st_mode)) return true;
  if (!S_ISDIR(st.st_mode) || depth > max_depth) return false;
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool all = true;
  for (const auto& inner : names_in(fd)) {
    all = quiet_and_ours(fd, inner, newest, depth + 1, max_depth);
    if (!all) break;
  }
  ::close(fd);
  return all;
}

bool remove_entry(int dir_fd, const std::string& name, int depth, int max_depth);

// Empties the folder `name` of `dir_fd` and removes it; false when anything stayed.
bool remove_folder(int dir_fd, const std::string& name, int depth, int max_depth) {
  if (depth > max_depth) return false;
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool all = true;
  for (const auto& inner : names_in(fd)) all = remove_entry(fd, inner, depth + 1, max_depth) && all;
  ::close(fd);
  return all && ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Checked again while removing: the tree may have changed since it was found quiet.
bool remove_entry(int dir_fd, const std::string& name, int depth, int max_depth) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (st.st_uid != ::getuid()) return false;
  if (S_ISREG(st.st_mode)) return ::unlinkat(dir_fd, name.c_str(), 0) == 0;
  if (S_ISDIR(st.st_mode)) return remove_folder(dir_fd, name, depth, max_depth);
  return false;
}

bool remove_stale_entry_at(int dir_fd, const std::string& name, const StaleSweep& sweep) {
  const std::time_t newest = std::time(nullptr) - static_cast<std::time_t>(sweep.min_age.count());
  if (!quiet_and_ours(dir_fd, name, newest, 0, sweep.max_depth)) return false;
  return remove_entry(dir_fd, name, 0, sweep.max_depth);
}

}  // namespace

bool remove_stale_entry(const std::filesystem::path& dir, std::string_view name,
                        const StaleSweep& sweep) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool removed = remove_stale_entry_at(fd, std::string(name), sweep);
  ::close(fd);
  return removed;
}

int remove_stale_temporaries(const std::filesystem::path& dir, const TempNameFn& is_ours,
                             std::chrono::seconds min_age) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // Staging folders of exports hold one file; anything deeper is not theirs.
  const StaleSweep sweep{.min_age = min_age, .max_depth = 4};
  int removed = 0;
  for (const auto& name : names_in(fd)) {
    if (is_ours(name) && remove_stale_entry_at(fd, name, sweep)) ++removed;
  }
  ::close(fd);
  return removed;
}

}  // namespace qr
