// The root-run step of an update installation: the program the authorisation agent starts
// (`pkexec <libexec>/orvane-redaction/install-update --version V --signature S -- FILE`),
// installed with the package.
//
// The application verified the package in a folder its user owns; any process of that user can
// replace the file there before the package manager reads it. So this step trusts nothing the
// caller hands it but the bytes' claim: it reads FILE once (a regular file, not through a link at
// its end, at most the package cap), checks the minisign signature over those bytes against the
// release key built into this program, writes them into a fresh folder only root can enter,
// checks that copy's package name and version (the version asked for, and newer than the one
// installed), and only then runs `dpkg -i` on that copy. A swap after the application's check
// therefore installs nothing.
//
// Protocol with the caller: exit 0 when installed; otherwise one line on standard output saying
// why, and an exit status of `InstallStepExit` (never 126 or 127, which the authorisation agent
// uses for a dismissed or refused authorisation). The package manager's own output goes to
// standard error.
#ifndef QR_UPDATER_INSTALL_STEP_H_
#define QR_UPDATER_INSTALL_STEP_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "updater/deb_installer.h"
#include "updater/updater.h"

namespace qr {

enum class InstallStepExit : int { installed = 0, refused = 1, usage = 2, install_failed = 3 };

// What the step trusts: fixed in the installed program, never taken from its caller.
struct InstallStepConfig {
  // Base64 minisign public key of the releases (the build's QR_UPDATE_PUBKEY).
  std::string pubkey;
  std::string package_name = kUpdatePackageName;
  std::uint64_t max_package_bytes = kMaxUpdatePackageBytes;
  // Where the root-only folder for the copy is made.
  std::filesystem::path work_root = "/tmp";
  std::string dpkg_deb = "/usr/bin/dpkg-deb";
  // The copy's path is appended.
  std::vector<std::string> install_command = {"/usr/bin/dpkg", "-i", "--"};
  // The version of the package installed now; none when it is not installed.
  std::function<std::optional<std::string>()> installed_version;
  // Only a test build of the step runs without root.
  bool require_root = true;
};

// The version the package manager lists for `package`, none when it is not installed.
std::optional<std::string> dpkg_installed_version(const std::string& package);

struct InstallStepRequest {
  std::string version;
  std::string signature;  // base64 of the ".minisig" file, as the release manifest gives it
  std::filesystem::path package;
};

// "--version V --signature S -- FILE", in that order, nothing else.
Result<InstallStepRequest> parse_install_step_args(std::span<const std::string> args);

// The arguments `parse_install_step_args` reads, for the caller that starts the step.
std::vector<std::string> install_step_args(const std::string& version, const std::string& signature,
                                           const std::filesystem::path& package);

// Runs the step: the process's exit status, and the line for standard output when it is not 0.
struct InstallStepOutcome {
  InstallStepExit exit = InstallStepExit::installed;
  std::string message;
};
InstallStepOutcome run_install_step(const InstallStepConfig& config,
                                    std::span<const std::string> args);

// The program's main: runs the step and prints its line.
int install_step_main(const InstallStepConfig& config, int argc, char** argv);

}  // namespace qr

#endif  // QR_UPDATER_INSTALL_STEP_H_
