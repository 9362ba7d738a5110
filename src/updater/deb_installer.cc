#include "updater/deb_installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/message.h"
#include "base/os_error.h"

extern char** environ;

namespace qr {
namespace {

namespace fs = std::filesystem;

struct Spawned {
  int exit_code = -1;  // -1: ended by a signal
  std::string output;  // standard output
};

// Runs `argv` (no shell), waits, and collects its standard output.
Result<Spawned> run_program(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return Err(os_error_text(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return Err(message("{}: {}", argv[0], os_error_text(rc)));
  }
  Spawned result;
  char buf[4096];
  for (;;) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      if (result.output.size() < (1 << 20)) result.output.append(buf, static_cast<std::size_t>(n));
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

Status write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Err(os_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return Err(os_error_text(e));
    }
    done += static_cast<std::size_t>(n);
  }
  int synced = fsync(fd);
  int e = errno;
  close(fd);
  if (synced != 0) return Err(os_error_text(e));
  return Ok();
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
    s.remove_suffix(1);
  return std::string(s);
}

class DebInstaller : public PackageInstaller {
 public:
  explicit DebInstaller(DebInstallerOptions options) : options_(std::move(options)) {}

  Status install(std::span<const std::uint8_t> package, const ReleaseInfo& release) override {
    std::string root = options_.work_root;
    if (root.empty()) {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      root = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
    }
    std::string dir_template = (fs::path(root) / "qr-update-XXXXXX").string();
    if (mkdtemp(dir_template.data()) == nullptr) {
      return Err(message("cannot make a private folder: {}", os_error_text(errno)));
    }
    const fs::path dir = dir_template;
    const fs::path file = dir / "update.deb";
    Status done = install_from(file, package, release);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return done;
  }

 private:
  Status install_from(const fs::path& file, std::span<const std::uint8_t> package,
                      const ReleaseInfo& release) {
    QR_TRY(write_private_file(file, package));
    // Refuse a package that is not ours or not the release the manifest announced, even when it
    // is signed: the signature covers the bytes, this covers what they claim to be.
    auto fields = run_program(
        {"/usr/bin/dpkg-deb", "--showformat=${Package}\\n${Version}\\n", "--show", file.string()});
    if (!fields) return Err(fields.error());
    if (fields->exit_code != 0) return Err(std::string("the package is not a Debian package"));
    const std::string text = trimmed(fields->output);
    const std::size_t nl = text.find('\n');
    const std::string name = text.substr(0, nl);
    const std::string version = nl == std::string::npos ? "" : text.substr(nl + 1);
    if (name != kUpdatePackageName) return Err(message("the package is {}, not ours", name));
    if (version != release.version) {
      return Err(message("the package holds version {}, not {}", version, release.version));
    }
    std::vector<std::string> argv = options_.command;
    argv.push_back(file.string());
    auto ran = run_program(argv);
    if (!ran) return Err(ran.error());
    switch (ran->exit_code) {
      case 0:
        return Ok();
      case 126:
        return Err(std::string("authorisation was dismissed"));
      case 127:
        return Err(std::string("not authorised, or the authorisation agent is missing"));
      default:
        return Err(message("the package manager exited with status {}", ran->exit_code));
    }
  }

  DebInstallerOptions options_;
};

}  // namespace

std::shared_ptr<PackageInstaller> make_deb_installer(DebInstallerOptions options) {
  return std::make_shared<DebInstaller>(std::move(options));
}

}  // namespace qr
