#include "lib/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "lib/launch_request.h"
#include "settings/temp_dir.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::TempDir;

constexpr milliseconds kPatience{5000};

// The running window's side, as its main loop serves it: every request is taken and answered
// "shown" until `stop`.
class Server {
 public:
  explicit Server(int listen_fd) : thread_([this, listen_fd] { serve(listen_fd); }) {}
  ~Server() {
    stop_ = true;
    thread_.join();
  }
  std::vector<LaunchRequest> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void serve(int listen_fd) {
    while (!stop_) {
      pollfd p{listen_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = accept_launch(listen_fd);
      if (fd < 0) continue;
      LaunchConnection connection(fd);
      for (int i = 0; i < 100; ++i) {
        auto read = connection.read_available();
        if (!read) break;
        if (*read) {
          {
            std::lock_guard lock(mu_);
            requests_.push_back(**read);
          }
          connection.answer(kLaunchShown);
          break;
        }
        std::this_thread::sleep_for(milliseconds(10));
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<LaunchRequest> requests_;
  std::thread thread_;
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A second launch on the folder hands its startup id to the running window and ends; the window's
// lock and socket are the user's alone.
TEST(SingleInstance, ASecondLaunchHandsItsRequestToTheRunningWindow) {
  TempDir dir;
  const fs::path data = dir / ".qredaction";
  InstanceClaim first = claim_instance(data, LaunchRequest{}, kPatience);
  ASSERT_EQ(first.kind, InstanceClaim::Kind::primary) << first.why;
  ASSERT_GE(first.primary->listen_fd(), 0);
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / kInstanceLockName), 0600u);
  EXPECT_EQ(mode_of(data / kInstanceSocketName), 0600u);
  {
    Server server(first.primary->listen_fd());
    // The same folder under another spelling is the same instance.
    for (const fs::path& spelling : {data, data / "."}) {
      for (const char* id : {"launcher-42_TIME123456", ""}) {
        InstanceClaim second = claim_instance(spelling, LaunchRequest{id}, kPatience);
        EXPECT_EQ(second.kind, InstanceClaim::Kind::handed_over) << second.why;
      }
    }
    EXPECT_EQ(server.requests(),
              (std::vector<LaunchRequest>{
                  {"launcher-42_TIME123456"}, {""}, {"launcher-42_TIME123456"}, {""}}));
  }
  first.primary->release();
  EXPECT_FALSE(fs::exists(data / kInstanceSocketName));
  EXPECT_EQ(claim_instance(data, LaunchRequest{}, kPatience).kind, InstanceClaim::Kind::primary);
}

// What a killed window leaves (its lock file, its socket) does not hold the folder; a window that
// takes no request in time, or that frees the folder while a launch waits, is dealt with.
TEST(SingleInstance, LeftoversAndSilentOrEndingWindows) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  {
    // A socket bound and never removed, as by a process killed with SIGKILL.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (data / kInstanceSocketName).c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    testing::write_file(data / kInstanceLockName, "");
  }
  InstanceClaim first = claim_instance(data, LaunchRequest{}, kPatience);
  ASSERT_EQ(first.kind, InstanceClaim::Kind::primary) << first.why;
  ASSERT_GE(first.primary->listen_fd(), 0);

  // Nobody serves the socket: the launch gives up when its patience is spent and runs alone.
  InstanceClaim silent = claim_instance(data, LaunchRequest{}, milliseconds(300));
  EXPECT_EQ(silent.kind, InstanceClaim::Kind::alone);
  EXPECT_EQ(silent.why, "the window running on this data folder did not answer");

  // A window that ends while the launch waits leaves the folder to it.
  std::thread ending([&] {
    std::this_thread::sleep_for(milliseconds(200));
    first.primary->release();
  });
  InstanceClaim next = claim_instance(data, LaunchRequest{}, kPatience);
  ending.join();
  EXPECT_EQ(next.kind, InstanceClaim::Kind::primary) << next.why;
}

// The socket's place: in the folder while its path fits a socket address, else in the runtime
// folder under a name that every spelling of the folder shares.
TEST(SingleInstance, SocketPlace) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(instance_socket_path("/home/u/.qredaction"),
            fs::path("/home/u/.qredaction/instance.sock"));
  const fs::path deep = "/home/" + std::string(120, 'u') + "/.qredaction";
  const auto far = instance_socket_path(deep);
  ASSERT_TRUE(far);
  EXPECT_TRUE(far->native().starts_with("/run/user/1000/qiyan-redaction/instance-")) << *far;
  EXPECT_EQ(instance_socket_path(deep / "." / ""), far);
  EXPECT_NE(instance_socket_path(deep.string() + "2"), far);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(instance_socket_path(deep));
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// What the window reads from a launch, chunk by chunk, and what it refuses.
TEST(SingleInstance, LaunchConnectionReadsOneLine) {
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    bool hang_up;
    const char* startup_id;  // nullptr: refused
  } cases[] = {
      {"one line", {"{\"startupId\":\"a_TIME1\"}\n"}, false, "a_TIME1"},
      {"in pieces", {"{\"startup", "Id\":\"b\"", "}\n"}, false, "b"},
      {"unknown keys skipped", {"{\"startupId\":\"c\",\"later\":[1]}\n"}, false, "c"},
      {"empty object", {"{}\n"}, false, ""},
      {"hung up before the line ends", {"{\"startupId\":"}, true, nullptr},
      {"not a request", {"5\n"}, false, nullptr},
      {"too long", {std::string(kMaxLaunchRequestBytes + 10, ' ')}, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    LaunchConnection connection(pair[0]);
    Result<std::optional<LaunchRequest>> read = std::optional<LaunchRequest>();
    for (const auto& chunk : c.chunks) {
      ASSERT_EQ(::send(pair[1], chunk.data(), chunk.size(), 0), static_cast<ssize_t>(chunk.size()));
      read = connection.read_available();
      if (!read || *read) break;
    }
    if (c.hang_up) {
      ::close(pair[1]);
      pair[1] = -1;
      read = connection.read_available();
    }
    if (c.startup_id == nullptr) {
      EXPECT_FALSE(read);
    } else {
      ASSERT_TRUE(read) << read.error();
      ASSERT_TRUE(*read);
      EXPECT_EQ((*read)->startupId, c.startup_id);
      connection.answer(kLaunchShown);
      char answer[16] = {};
      EXPECT_EQ(::recv(pair[1], answer, sizeof answer, 0), 6);
      EXPECT_STREQ(answer, "shown\n");
    }
    if (pair[1] >= 0) ::close(pair[1]);
  }
}

// Only the same user hands a request over or takes one: a window answers another user "refused"
// without acting on it, and a launch refuses a listener of another user.
TEST(SingleInstance, AnotherUserNeitherHandsOverNorTakesARequest) {
  if (::getuid() != 0) GTEST_SKIP() << "changing to another user needs root";
  constexpr uid_t kNobody = 65534;
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const fs::path socket = dir / "open.sock";
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket.c_str());
  ASSERT_EQ(::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::chmod(socket.c_str(), 0666);
  ASSERT_EQ(::listen(listen_fd, 4), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user's launch: the window answers it "refused".
    if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(2);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    (void)!::send(fd, "{}\n", 3, MSG_NOSIGNAL);
    char answer[16] = {};
    (void)!::recv(fd, answer, sizeof answer - 1, 0);
    ::_exit(std::string(answer) == "refused\n" ? 0 : 4);
  }
  int accepted = -1;
  bool reaped = false;
  int status = 0;
  for (int i = 0; i < 500 && accepted < 0 && !reaped; ++i) {
    pollfd p{listen_fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0) accepted = accept_launch(listen_fd);
    reaped = ::waitpid(child, &status, WNOHANG) == child;
  }
  EXPECT_EQ(accepted, -1);
  if (accepted >= 0) ::close(accepted);  // the child then reads no answer and says so
  if (!reaped) {
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(listen_fd);
  ::unlink(socket.c_str());

  // Another user's listener: this launch keeps its request.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t listener = ::fork();
  ASSERT_GE(listener, 0);
  if (listener == 0) {
    if (::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
      ::_exit(3);
    }
    (void)!::write(ready[1], "x", 1);
    const int peer = ::accept(fd, nullptr, nullptr);
    char buf[64];
    const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
    ::_exit(n > 0 ? 4 : 0);  // nothing may arrive
  }
  char x;
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  EXPECT_EQ(hand_over(socket, LaunchRequest{"secret_TIME1"}, milliseconds(2000)),
            HandOver::refused);
  ASSERT_EQ(::waitpid(listener, &status, 0), listener);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace qr
