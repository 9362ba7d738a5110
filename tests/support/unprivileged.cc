#include "support/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qr::testing {
namespace {

// Debian's `nobody` and `nogroup`, for a system whose user database does not list them.
constexpr uid_t kNobodyId = 65534;

struct Account {
  uid_t uid = kNobodyId;
  gid_t gid = kNobodyId;
};

// Looked up before the fork, so that the child makes nothing but the system calls that drop.
Account nobody() {
  if (const passwd* pw = ::getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
  return {};
}

// Groups first, while the process may still change them; then the user, which from root also
// replaces the saved user. The last check proves there is no way back.
bool drop_to(const Account& account) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(account.gid) == 0 && ::setuid(account.uid) == 0 &&
         ::getuid() != 0 && ::geteuid() != 0 && ::setuid(0) != 0;
}

int failed_parts() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return 0;
  const ::testing::TestResult* result = info->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++failed;
  }
  return failed;
}

// In the child: 0 when the part ran as `account` without a new failure.
int run_in_child(const std::function<void()>& part, const Account& account) {
  if (!drop_to(account)) {
    std::fprintf(stderr, "as_unprivileged_user: cannot become user %u: %s\n",
                 static_cast<unsigned>(account.uid), std::strerror(errno));
    return 2;
  }
  const int before = failed_parts();
  part();
  return failed_parts() > before ? 1 : 0;
}

}  // namespace

void as_unprivileged_user(const std::function<void()>& part) {
  if (::geteuid() != 0) {
    part();
    return;
  }
  const Account account = nobody();
  // What is still buffered would otherwise be written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << "fork: " << std::strerror(errno);
  if (pid == 0) {
    const int status = run_in_child(part, account);
    std::fflush(stdout);
    std::fflush(stderr);
    // No exit handlers: they belong to the parent's test run (its temporary files, its report).
    ::_exit(status);
  }
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  ASSERT_EQ(waited, pid) << "waitpid: " << std::strerror(errno);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the part run as user " << account.uid
      << " failed (its failures are printed above); wait status " << status;
}

}  // namespace qr::testing
