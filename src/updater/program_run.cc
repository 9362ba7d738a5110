/*
 * Starts a program with its standard output led into a pipe or to standard error, reads the pipe
 * to its end, and only then collects the exit status. The Debian field reader is built on this and
 * turns the captured text into a name and a version.
 */
#include "updater/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/message.h"
#include "base/os_error.h"

extern char** environ;

namespace qr {
namespace {

constexpr std::size_t kMaxOutput = 1 << 20;

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

}  // namespace

Result<ProgramRun> run_program(const std::vector<std::string>& argv, ProgramOutput output) {
  if (argv.empty()) return Err(std::string("未指定要运行的程序"));
  int out[2];
  // Close-on-exec keeps both pipe ends out of the started program; the dup2 action gives it a
  // standard output without that flag.
  if (pipe2(out, O_CLOEXEC) != 0) return Err(os_error_text(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output == ProgramOutput::captured) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop below would never see the end of the
  // output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return Err(message("{}: {}", argv[0], os_error_text(rc)));
  }
  ProgramRun result;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      // Past the cap the pieces are still read but dropped, since a program facing a full pipe
      // would block and never exit.
      if (result.output.size() < kMaxOutput) result.output.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

Result<DebFields> read_deb_fields(const std::string& dpkg_deb, const std::filesystem::path& file) {
  auto shown =
      run_program({dpkg_deb, "--showformat=${Package}\\n${Version}\\n", "--show", file.string()});
  if (!shown) return Err(shown.error());
  if (shown->exit_code != 0) return Err(std::string("更新包不是有效的 Debian 软件包"));
  const std::string text = trimmed(shown->output);
  // "foo\n1.2.0" gives name "foo" and version "1.2.0"; without a line break the version stays
  // empty.
  const std::size_t nl = text.find('\n');
  DebFields fields;
  fields.name = text.substr(0, nl);
  if (nl != std::string::npos) fields.version = text.substr(nl + 1);
  return fields;
}

}  // namespace qr
