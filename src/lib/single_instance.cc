/*
 * Decides whether a launch becomes the window of its data folder, hands its request to the window
 * already there, or runs alone. claim_instance() alternates between taking the folder's lock and,
 * while another process has it, calling hand_over() on the socket, until one succeeds, a refusal
 * or error settles it, or the patience runs out. The lock decides who may touch the socket:
 * listen_at() replaces it after the lock is won, and release() removes it before the lock is given
 * up.
 */
#include "lib/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/os_error.h"
#include "settings/app_data_dir.h"
#include "settings/atomic_write.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// One byte is kept for the terminating zero: on Linux sun_path has 108 bytes, so a path may have
// 107.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
constexpr milliseconds kRetryPause{100};

// Names the folder in the runtime folder: every spelling of one folder gives the same name.
std::string folder_key(const fs::path& data_dir) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(data_dir, ec), ec).lexically_normal();
  if (ec) path = data_dir.lexically_normal();
  if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();  // "a/" is "a"
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: stable from one build to the next
  for (unsigned char c : path.native()) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return fmt::format("{:016x}", hash);
}

std::optional<sockaddr_un> socket_address(const fs::path& socket) {
  if (socket.native().size() > kMaxSocketPath) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
  return address;
}

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Listens at `socket`, replacing the socket (or a link in its place) that a killed window left.
// Called only by the holder of the folder's lock.
int listen_at(const fs::path& socket) {
  const auto address = socket_address(socket);
  if (!address || create_private_dirs(socket.parent_path()) != 0) return -1;
  struct stat st {};
  // lstat sees a link itself, not its target, so unlink removes the link and leaves what it points
  // to alone. The name must be free, because bind() fails on an existing one.
  if (::lstat(socket.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) && !S_ISLNK(st.st_mode)) return -1;  // not ours to remove
    if (::unlink(socket.c_str()) != 0) return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Its folder is the user's own (0700), so the socket is out of others' reach before the mode
  // below is set too.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::chmod(socket.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int connect_to(const fs::path& socket) {
  const auto address = socket_address(socket);
  if (!address) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_line(int fd, const std::string& line) {
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The answer line, or empty when the window hung up or did not answer in time.
std::string read_answer(int fd, steady_clock::time_point deadline) {
  std::string answer;
  char chunk[64];
  // One read can carry the text past 64 bytes, to 127 at most (63 held and 64 more). Without a
  // newline it is then returned whole and matches neither known word.
  while (answer.find('\n') == std::string::npos && answer.size() < 64) {
    // Worked out afresh each round, so bytes that trickle in do not extend the wait. Less than a
    // millisecond rounds down to 0 and ends it; a negative timeout would make poll wait without
    // limit.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  return answer.substr(0, answer.find('\n'));
}

InstanceClaim alone(std::string why) {
  return InstanceClaim{
      .kind = InstanceClaim::Kind::alone, .primary = std::nullopt, .why = std::move(why)};
}

}  // namespace

std::optional<fs::path> instance_socket_path(const fs::path& data_dir) {
  fs::path in_folder = data_dir / kInstanceSocketName;
  if (in_folder.native().size() <= kMaxSocketPath) return in_folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored: it would name different places for launches started in different
  // directories.
  if (runtime == nullptr || *runtime != '/') return std::nullopt;
  fs::path in_runtime =
      fs::path(runtime) / "qiyan-redaction" / fmt::format("instance-{}.sock", folder_key(data_dir));
  if (in_runtime.native().size() > kMaxSocketPath) return std::nullopt;
  return in_runtime;
}

// The source is left with -1 and an empty path, so its destructor closes and removes nothing.
// claim_instance() relies on this when it moves a temporary into the optional.
PrimaryInstance::PrimaryInstance(PrimaryInstance&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      socket_(std::move(other.socket_)) {
  other.socket_.clear();
}

// A second call finds -1 and an empty path and does nothing, so the destructor may follow an
// explicit release.
void PrimaryInstance::release() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    // Still the lock's holder: the socket is this window's, nobody else's.
    if (!socket_.empty()) ::unlink(socket_.c_str());
  }
  socket_.clear();
  if (lock_fd_ >= 0) ::close(lock_fd_);  // frees the folder
  lock_fd_ = -1;
}

HandOver hand_over(const fs::path& socket, const LaunchRequest& request, milliseconds wait) {
  const auto deadline = steady_clock::now() + wait;
  const int fd = connect_to(socket);
  if (fd < 0) return HandOver::unreachable;
  // Another user's listener has no business with this launch's token.
  if (!peer_is_this_user(fd)) {
    ::close(fd);
    return HandOver::refused;
  }
  std::string answer;
  // A failed send leaves the answer empty, which ends below as unreachable, so claim_instance()
  // can try again.
  if (send_line(fd, json::to_text(request) + "\n")) answer = read_answer(fd, deadline);
  ::close(fd);
  if (answer == kLaunchShown) return HandOver::shown;
  if (answer == kLaunchRefused) return HandOver::refused;
  return HandOver::unreachable;
}

InstanceClaim claim_instance(const fs::path& data_dir, const LaunchRequest& request,
                             milliseconds patience) {
  const auto deadline = steady_clock::now() + patience;
  if (const int err = create_private_dirs(data_dir); err != 0) {
    return alone(fmt::format("data folder unavailable: {}", std::strerror(err)));
  }
  tighten_app_data_dir(data_dir);
  const fs::path lock_file = data_dir / kInstanceLockName;
  // A flock belongs to the open file description, so a program started by exec that inherited the
  // descriptor would keep the folder locked after the window closed it; O_CLOEXEC prevents that.
  // O_NOFOLLOW refuses a symbolic link in the lock file's place.
  const int lock_fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return alone(fmt::format("no instance lock: {}", std::strerror(errno)));
  const auto socket = instance_socket_path(data_dir);
  for (;;) {
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      // Failing to listen does not give up the folder: the claim is still primary, with -1 and an
      // empty path, so release() has no socket to remove.
      const int listen_fd = socket ? listen_at(*socket) : -1;
      return InstanceClaim{
          .kind = InstanceClaim::Kind::primary,
          .primary = PrimaryInstance(lock_fd, listen_fd, listen_fd >= 0 ? *socket : fs::path()),
          .why = {}};
    }
    const int err = errno;
    if (err == EINTR) continue;
    // EWOULDBLOCK means the lock is held elsewhere; other errors will not pass by waiting. Without
    // a socket path there is nothing to hand over to, so the launch runs alone at once and spends
    // no patience.
    if (err != EWOULDBLOCK || !socket) {
      ::close(lock_fd);
      return alone(socket ? fmt::format("no instance lock: {}", std::strerror(err))
                          : std::string("the running window has no socket to reach"));
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    // Comes after the lock attempt, so even a patience of 0 tries the lock once, though it hands
    // nothing over.
    if (left.count() <= 0) break;
    switch (hand_over(*socket, request, left)) {
      case HandOver::shown:
        ::close(lock_fd);
        return InstanceClaim{
            .kind = InstanceClaim::Kind::handed_over, .primary = std::nullopt, .why = {}};
      case HandOver::refused:
        ::close(lock_fd);
        return alone("the window running on this data folder belongs to another user");
      case HandOver::unreachable:
        break;
    }
    // The next round tries the lock before it looks at the time, so a folder freed during this
    // pause is taken even when the patience is spent. With 40 ms left the pause is 40 ms, not 100.
    std::this_thread::sleep_for(std::min(kRetryPause, left));
  }
  ::close(lock_fd);
  return alone("the window running on this data folder did not answer");
}

}  // namespace qr
