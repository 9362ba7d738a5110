// The write lock of one application data folder: every read-modify-write of the preferences, the
// older dictionary and the packs runs under it, so two processes on one folder (the window and the
// command harness, a second session, a process that could not reach the running window) never
// interleave theirs. The atomic write alone keeps each file whole, but not a change: two creations
// of "同名" would both see the name free, and the built-in pack and its dictionary.json mirror
// could end up holding two different saves.
//
// Process rule: an exclusive flock(2) on "<data folder>/data.lock", taken by the constructor
// (blocking) and released by the destructor. flock locks belong to an open file, so two threads
// of one process exclude each other exactly as two processes do.
//
// Thread rule: a guard belongs to the thread that made it. On that thread the lock nests: a guard
// made while the same thread already holds the folder's lock (found by the lock file's device and
// inode, whatever the spelling of the path) takes nothing more, so a store operation that holds it
// can call another that takes it too; the lock goes when the thread's last guard of the folder
// ends. Hold it only around one read-modify-write: every other writer of the folder waits
// meanwhile; no network, dialog or page round trip runs under it.
#ifndef QR_SETTINGS_DATA_FOLDER_LOCK_H_
#define QR_SETTINGS_DATA_FOLDER_LOCK_H_

#include <sys/types.h>

#include <filesystem>

namespace qr {

inline constexpr char kDataFolderLockName[] = "data.lock";

class DataFolderLock {
 public:
  // Creates the folder (0700) and the lock file (0600) when missing, then waits for the lock.
  // Never fails: where the lock cannot be had (a read-only folder, a file system without locks,
  // a link planted as the lock file) the guard holds nothing and the writes go ahead as they
  // always could, each file still replaced whole; refusing them would lose the user's change for
  // sure. `held()` tells the two apart.
  explicit DataFolderLock(const std::filesystem::path& data_dir);
  ~DataFolderLock();

  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // True when this guard or an outer one of the same thread holds the folder's lock.
  bool held() const { return held_; }

 private:
  // The lock file's identity, the key of this thread's record of the locks it holds.
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool held_ = false;
};

}  // namespace qr

#endif  // QR_SETTINGS_DATA_FOLDER_LOCK_H_
