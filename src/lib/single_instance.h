// One running window per data folder, as desktop applications keep one: a second launch hands its
// request (launch_request.h) to the window already running on the same folder, which shows and
// raises itself, and ends with status 0. The instance is the folder's, not the desktop session's:
// it is what the preferences, packs and dictionary belong to.
//
// Process rule: the running window holds an exclusive flock on "<data folder>/instance.lock" for
// its whole life and listens on a Unix socket of its own (mode 0600): "<data folder>/instance.sock"
// where that path fits a socket address, else "$XDG_RUNTIME_DIR/qiyan-redaction/instance-<hash of
// the folder>.sock". Only the holder of the lock binds or removes the socket, so a socket left by
// a killed window is replaced by the next one, whose lock the kernel freed with the dead process.
// Only a peer of the same user (SO_PEERCRED, checked on both ends) hands a request over or takes
// one. A launch that cannot hand over (no answer in time, another user's window, a folder where
// no lock can be had) runs a window of its own; the folder's write lock
// (settings/data_folder_lock.h) keeps the two from interleaving their changes.
#ifndef QR_LIB_SINGLE_INSTANCE_H_
#define QR_LIB_SINGLE_INSTANCE_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/launch_request.h"

namespace qr {

inline constexpr char kInstanceLockName[] = "instance.lock";
inline constexpr char kInstanceSocketName[] = "instance.sock";

// Where the folder's running window listens; none when no socket address can name it (the folder's
// path is too long and there is no runtime folder).
std::optional<std::filesystem::path> instance_socket_path(const std::filesystem::path& data_dir);

// The running window's hold on its folder: the lock and the listening socket.
//
// Thread rule: made, read and released on one thread (the main thread, before any other starts
// and after the event loop ends); the listening socket is served there too.
class PrimaryInstance {
 public:
  PrimaryInstance(int lock_fd, int listen_fd, std::filesystem::path socket)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)) {}
  PrimaryInstance(PrimaryInstance&& other) noexcept;
  PrimaryInstance& operator=(PrimaryInstance&&) = delete;
  ~PrimaryInstance() { release(); }

  // The listening socket (non-blocking), or -1 when the window could not listen: it then runs
  // alone and a second launch opens a window of its own.
  int listen_fd() const { return listen_fd_; }

  // Stops listening, removes the socket and frees the folder, before the process starts the
  // application again (after an update): the new process must find the folder free.
  void release();

 private:
  int lock_fd_;
  int listen_fd_;
  std::filesystem::path socket_;
};

enum class HandOver {
  shown,        // the running window took the request: this launch ends
  refused,      // the running window is another user's: this launch runs alone
  unreachable,  // no answer (no socket yet, a window starting or ending, no answer in time)
};

// Sends `request` to the socket and waits up to `wait` for the answer.
HandOver hand_over(const std::filesystem::path& socket, const LaunchRequest& request,
                   std::chrono::milliseconds wait);

// What a launch is to be.
struct InstanceClaim {
  enum class Kind {
    primary,      // the folder's window: `primary` holds the folder
    handed_over,  // the running window shows itself; end with status 0
    alone,        // run a window of its own; `why` says why (for standard error)
  };
  Kind kind = Kind::alone;
  std::optional<PrimaryInstance> primary;
  std::string why;
};

// Takes the folder (made 0700 when missing) or hands `request` to its running window, trying
// again until `patience` is spent while that window cannot answer yet (it may be starting, or
// ending and about to free the folder).
InstanceClaim claim_instance(const std::filesystem::path& data_dir, const LaunchRequest& request,
                             std::chrono::milliseconds patience);

}  // namespace qr

#endif  // QR_LIB_SINGLE_INSTANCE_H_
