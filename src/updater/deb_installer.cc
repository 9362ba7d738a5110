/*
 * Installs an update package on Linux by handing it to a separate step that runs with
 * administrator rights. install makes a private folder and calls install_from, which writes the
 * package there, checks its name and version, and runs the step with an argument list. The step's
 * exit status becomes the returned Status, with its output as the reason on failure. The folder is
 * removed once install_from returns, whatever the result.
 */
#include "updater/deb_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/message.h"
#include "base/os_error.h"
#include "updater/install_step.h"
#include "updater/program_run.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

Status write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // O_EXCL demands a new file and O_NOFOLLOW refuses a symlink, so the bytes cannot land in
  // something that already stood at this path.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Err(os_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the loop continues from `done`.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close can change errno, so the code is kept first.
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

// The step the installed package carries, beside the running program.
std::string installed_step() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // A program in /opt/app/bin gives /opt/app/libexec/orvane-redaction/install-update, as
  // normalising folds the ".." away.
  return (self.parent_path() / kInstallStepFromBinDir).lexically_normal().string();
}

std::string trimmed_line(std::string_view s) {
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
    // mkdtemp writes the final name into the string itself, which is why it needs a mutable
    // buffer, and creates the folder with mode 0700.
    if (mkdtemp(dir_template.data()) == nullptr) {
      return Err(message("无法创建存放更新包的私有文件夹：{}", os_error_text(errno)));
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
    // A failed write can leave a partial file, which the caller's remove_all clears.
    QR_TRY(write_private_file(file, package));
    // Refuse a package that is not ours or not the release the manifest announced, even when it
    // is signed, before asking for the administrator's consent; the step checks again.
    auto fields = read_deb_fields("/usr/bin/dpkg-deb", file);
    if (!fields) return Err(fields.error());
    if (fields->name != kUpdatePackageName) {
      return Err(message("更新包属于 {}，不是本应用", fields->name));
    }
    if (fields->version != release.version) {
      return Err(message("更新包版本为 {}，与待安装的 {} 不符", fields->version, release.version));
    }
    const std::string step = options_.step.empty() ? installed_step() : options_.step;
    struct stat st {};
    if (step.empty() || ::stat(step.c_str(), &st) != 0) {
      return Err(message("未找到随安装包安装的更新安装程序：{}", step));
    }
    std::vector<std::string> argv = options_.elevate;
    argv.push_back(step);
    for (std::string& a : install_step_args(release.version, release.signature, file)) {
      argv.push_back(std::move(a));
    }
    auto ran = run_program(argv);
    if (!ran) return Err(ran.error());
    // pkexec itself exits with 126 when the user dismisses the dialog and with 127 when
    // authorisation is not obtained, so the step must not use these two for results of its own.
    switch (ran->exit_code) {
      case 0:
        return Ok();
      case 126:
        return Err(std::string("已取消管理员授权，更新未安装"));
      case 127:
        return Err(std::string("未获得管理员授权，或系统缺少授权程序（pkexec）"));
      default: {
        // The step's one line says why it refused or what failed.
        std::string why = trimmed_line(ran->output);
        if (why.empty()) why = message("更新安装程序退出状态为 {}", ran->exit_code);
        return Err(std::move(why));
      }
    }
  }

  DebInstallerOptions options_;
};

}  // namespace

std::shared_ptr<PackageInstaller> make_deb_installer(DebInstallerOptions options) {
  return std::make_shared<DebInstaller>(std::move(options));
}

}  // namespace qr
