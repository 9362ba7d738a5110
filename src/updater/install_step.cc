/*
 * Checks a signed update package and passes it to the package manager, with administrator rights
 * when the configuration demands them. run_install_step reads the package file into memory once,
 * verifies the signature over those bytes, and has install_copy write the same bytes to a fresh
 * folder. Name and version are checked on that copy and the install command receives that copy, so
 * a later change to the caller's file has no effect. install_step_main turns the outcome into a
 * printed line and an exit status.
 */
#include "updater/install_step.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/message.h"
#include "base/os_error.h"
#include "base/semver.h"
#include "formats/file_io.h"
#include "updater/minisign.h"
#include "updater/program_run.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

using Bytes = std::vector<std::uint8_t>;

InstallStepOutcome refused(std::string text) { return {InstallStepExit::refused, std::move(text)}; }

// The package as it is now, read once: every check below is made on these bytes.
Result<Bytes> read_package_once(const fs::path& path, std::uint64_t cap) {
  // O_NONBLOCK keeps the open from hanging when the path is a FIFO, and O_NOCTTY keeps a terminal
  // from becoming the controlling one. The regular-file test below then refuses both.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Err(message("读取更新包失败: {}", os_error_text(errno)));
  struct stat st {};
  // Asked of the open descriptor and not of the path, so the answer is about the very file that is
  // read next.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Err(std::string("更新包不是普通文件"));
  }
  const auto too_large = [&] { return Err(message("更新包超过 {} 上限", byte_limit_text(cap))); };
  Bytes bytes;
  // Refusing by the reported size first avoids reserving memory for an oversized file.
  if (static_cast<std::uint64_t>(st.st_size) > cap) {
    ::close(fd);
    return too_large();
  }
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Err(message("读取更新包失败: {}", os_error_text(err)));
    }
    if (n == 0) break;
    // The file can grow after fstat, so the cap is applied again to the bytes really read. Exactly
    // `cap` bytes still pass.
    if (bytes.size() + static_cast<std::size_t>(n) > cap) {
      ::close(fd);
      return too_large();
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

Status write_new_file(const fs::path& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Err(os_error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Err(os_error_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  // Taken before close, which can overwrite errno; it has meaning only when fsync failed.
  const int err = errno;
  ::close(fd);
  if (!synced) return Err(os_error_text(err));
  return Ok();
}

// The copy's name and version: ours, the one asked for, and newer than the one installed (a
// signed older release must not be installed over a newer one).
Status check_copy(const InstallStepConfig& config, const InstallStepRequest& request,
                  const fs::path& copy) {
  auto fields = read_deb_fields(config.dpkg_deb, copy);
  if (!fields) return Err(fields.error());
  if (fields->name != config.package_name) {
    return Err(message("更新包属于 {}，不是本应用", fields->name));
  }
  if (fields->version != request.version) {
    return Err(message("更新包版本为 {}，与待安装的 {} 不符", fields->version, request.version));
  }
  // Without a callback, or when it finds no installed version, there is nothing to compare and the
  // package passes.
  const auto installed = config.installed_version ? config.installed_version() : std::nullopt;
  if (!installed) return Ok();
  const auto now = parse_semver(*installed);
  const auto next = parse_semver(fields->version);
  // Equal versions are refused like older ones: 1.4.0 over 1.4.0 compares as 0. A new version that
  // does not parse is refused when the installed one does.
  if (now && (!next || compare_semver(*next, *now) <= 0)) {
    return Err(message("更新包版本 {} 不高于已安装的 {}", fields->version, *installed));
  }
  return Ok();
}

// Copies the verified bytes where only root can reach them, checks the copy and installs it.
InstallStepOutcome install_copy(const InstallStepConfig& config, const InstallStepRequest& request,
                                const Bytes& bytes) {
  std::string dir_template = (config.work_root / "orvane-update-XXXXXX").string();
  if (::mkdtemp(dir_template.data()) == nullptr) {
    return refused(message("创建安装暂存目录失败: {}", os_error_text(errno)));
  }
  const fs::path dir = dir_template;
  const fs::path copy = dir / "update.deb";
  // The success path leaves this untouched, so the default value has to mean installed.
  InstallStepOutcome outcome;
  if (auto written = write_new_file(copy, bytes); !written) {
    outcome = refused(message("写入安装暂存文件失败: {}", written.error()));
  } else if (auto checked = check_copy(config, request, copy); !checked) {
    outcome = refused(checked.error());
  } else {
    std::vector<std::string> argv = config.install_command;
    argv.push_back(copy.string());
    // The package manager's output goes to stderr because stdout is kept for the one line that
    // install_step_main prints.
    auto ran = run_program(argv, ProgramOutput::to_stderr);
    // From here a failure is `install_failed` and no longer `refused`, as the checks have passed
    // and the package manager was at least attempted.
    if (!ran) {
      outcome = {InstallStepExit::install_failed, ran.error()};
    } else if (ran->exit_code != 0) {
      outcome = {InstallStepExit::install_failed,
                 message("软件包管理器退出状态为 {}", ran->exit_code)};
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return outcome;
}

}  // namespace

std::optional<std::string> dpkg_installed_version(const std::string& package) {
  // The "--" keeps a package name that starts with '-' from being read as an option. A failed
  // query counts as not installed.
  auto shown =
      run_program({"/usr/bin/dpkg-query", "--show", "--showformat=${Version}", "--", package});
  if (!shown || shown->exit_code != 0 || shown->output.empty()) return std::nullopt;
  return shown->output;
}

Result<InstallStepRequest> parse_install_step_args(std::span<const std::string> args) {
  // The size test stands first so that the index reads after it stay in range. The layout is the
  // one install_step_args builds, so the two must change together.
  if (args.size() != 6 || args[0] != "--version" || args[2] != "--signature" || args[4] != "--" ||
      args[1].empty() || args[3].empty() || args[5].empty()) {
    return Err(std::string("安装步骤参数无效"));
  }
  return InstallStepRequest{args[1], args[3], args[5]};
}

std::vector<std::string> install_step_args(const std::string& version, const std::string& signature,
                                           const fs::path& package) {
  return {"--version", version, "--signature", signature, "--", package.string()};
}

InstallStepOutcome run_install_step(const InstallStepConfig& config,
                                    std::span<const std::string> args) {
  if (config.require_root && ::geteuid() != 0) {
    return refused("安装步骤须经系统授权以管理员身份运行");
  }
  auto request = parse_install_step_args(args);
  if (!request) return {InstallStepExit::usage, request.error()};
  // Without a key no signature can be checked, so the step stops here instead of going on
  // unverified.
  if (config.pubkey.empty()) return refused("此版本未内置更新签名公钥，无法校验更新包");
  auto key = parse_minisign_public_key(config.pubkey);
  if (!key) return refused(message("更新签名公钥无效: {}", key.error()));
  auto bytes = read_package_once(request->package, config.max_package_bytes);
  if (!bytes) return refused(bytes.error());
  // Must stay ahead of install_copy: the package's fields are parsed, and its bytes written, only
  // after the signature over them holds.
  if (auto verified = verify_minisign(*key, request->signature, *bytes); !verified) {
    return refused(message("更新包签名校验失败: {}", verified.error()));
  }
  return install_copy(config, *request, *bytes);
}

int install_step_main(const InstallStepConfig& config, int argc, char** argv) {
  std::vector<std::string> args;
  // Skips the program name, so that the parser sees exactly the six arguments it expects.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const InstallStepOutcome outcome = run_install_step(config, args);
  // DebInstaller shows this line as the reason when the exit status is not one it handles by
  // itself. Success prints nothing.
  if (outcome.exit != InstallStepExit::installed) std::printf("%s\n", outcome.message.c_str());
  return static_cast<int>(outcome.exit);
}

}  // namespace qr
