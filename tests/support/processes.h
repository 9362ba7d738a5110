// Runs one body in several forked processes at once, as several copies of the application (or the
// window beside the command harness) would run on one data folder.
#ifndef QR_TESTS_SUPPORT_PROCESSES_H_
#define QR_TESTS_SUPPORT_PROCESSES_H_

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace qr::testing {

// Forks `count` children that all wait at one start line, then run `body(index)` and end with
// status 0 when it answers true. Answers how many ended so. The body must not use gtest's
// assertions (a child's failure would print in the wrong process): it answers false instead.
inline int run_in_processes(int count, const std::function<bool(int index)>& body) {
  int start[2];
  if (::pipe(start) != 0) return 0;
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid < 0) break;
    if (pid == 0) {
      ::close(start[1]);
      char go;
      // The parent closes its end once every child exists: all start together.
      (void)!::read(start[0], &go, 1);
      ::_exit(body(i) ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  int succeeded = 0;
  for (pid_t pid : children) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++succeeded;
    }
  }
  return succeeded;
}

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_PROCESSES_H_
