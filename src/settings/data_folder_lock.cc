#include "settings/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <vector>

#include "settings/atomic_write.h"

namespace qr {
namespace {

// A folder lock this thread holds: the open lock file and how many of the thread's guards share
// it.
struct HeldLock {
  dev_t dev;
  ino_t ino;
  int fd;
  int guards;
};

// Per thread by nature: a flock is held by an open file, and what nests is one thread's calls.
std::vector<HeldLock>& held_by_this_thread() {
  thread_local std::vector<HeldLock> held;
  return held;
}

HeldLock* find_held(dev_t dev, ino_t ino) {
  for (HeldLock& h : held_by_this_thread()) {
    if (h.dev == dev && h.ino == ino) return &h;
  }
  return nullptr;
}

int lock_file(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

DataFolderLock::DataFolderLock(const std::filesystem::path& data_dir) {
  const std::filesystem::path dir = data_dir.empty() ? std::filesystem::path(".") : data_dir;
  if (create_private_dirs(dir) != 0) return;
  const std::filesystem::path file = dir / kDataFolderLockName;
  // No link: the lock file is ours, created in our own folder.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  if (HeldLock* outer = find_held(dev_, ino_)) {
    // Locking this second open file would wait for the first, which this very thread holds.
    ::close(fd);
    ++outer->guards;
    held_ = true;
    return;
  }
  if (lock_file(fd) != 0) {
    ::close(fd);
    return;
  }
  held_by_this_thread().push_back(HeldLock{dev_, ino_, fd, 1});
  held_ = true;
}

DataFolderLock::~DataFolderLock() {
  if (!held_) return;
  auto& held = held_by_this_thread();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->dev != dev_ || it->ino != ino_) continue;
    assert(it->guards > 0);
    if (--it->guards == 0) {
      // Closing the last descriptor of the open file releases the lock.
      ::close(it->fd);
      held.erase(it);
    }
    return;
  }
  assert(false && "a held folder lock is recorded by the thread that took it");
}

}  // namespace qr
