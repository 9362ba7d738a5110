#include "lib/launch_request.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qr {

Status read_json(json::Reader& r, LaunchRequest& out) {
  return json::read_record(r, "LaunchRequest", {json::defaulted("startupId", out.startupId)});
}

void write_json(json::Writer& w, const LaunchRequest& v) {
  w.begin_object();
  w.field("startupId", v.startupId);
  w.end_object();
}

LaunchRequest launch_request_from_environment() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      return LaunchRequest{value};
    }
  }
  return LaunchRequest{};
}

LaunchConnection::~LaunchConnection() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::optional<LaunchRequest>> LaunchConnection::read_available() {
  char chunk[1024];
  for (;;) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
    if (n <= 0) return Err("启动请求未读完连接即已断开");
    buffer_.append(chunk, static_cast<std::size_t>(n));
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      auto request = json::from_text<LaunchRequest>(std::string_view(buffer_).substr(0, end));
      if (!request) return Err(request.error());
      return std::optional<LaunchRequest>(std::move(*request));
    }
    if (buffer_.size() > kMaxLaunchRequestBytes) return Err("启动请求过长");
  }
}

void LaunchConnection::answer(std::string_view word) {
  const std::string line = std::string(word) + "\n";
  // One short line into an empty socket buffer. A launch that gave up waiting has closed its end:
  // nothing is left to tell it, and no signal may end the window for it.
  ssize_t n;
  do {
    n = ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
}

int accept_launch(int listen_fd) {
  int fd;
  do {
    fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  ucred peer{};
  socklen_t size = sizeof peer;
  // The folder and the socket are the user's own (0700, 0600); the check holds where they are
  // not, and against root's processes, which can connect anyway.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
    LaunchConnection(fd).answer(kLaunchRefused);
    return -1;
  }
  return fd;
}

}  // namespace qr
