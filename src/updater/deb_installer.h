// Installs a verified update package on Linux. The package (a .deb of this application) is
// written to a private file created exclusively and its control fields are checked against the
// release; then the root-run install step that came with the installed package is started through
// the desktop's authorisation agent (`pkexec <step> --version V --signature S -- FILE`), with an
// argument list and no shell. The step checks the bytes again where no user process can change
// them, and installs only those (updater/install_step.h): what the user's side checked is only a
// first refusal, not what the administrator's consent installs.
#ifndef QR_UPDATER_DEB_INSTALLER_H_
#define QR_UPDATER_DEB_INSTALLER_H_

#include <memory>
#include <string>
#include <vector>

#include "updater/updater.h"

namespace qr {

// The package name every update must carry.
inline constexpr char kUpdatePackageName[] = "orvane-redaction";

// Where the package installs the step, relative to the folder of the running program.
inline constexpr char kInstallStepFromBinDir[] = "../libexec/orvane-redaction/install-update";

struct DebInstallerOptions {
  // What starts the step with the administrator's rights; the step and its arguments follow.
  std::vector<std::string> elevate = {"/usr/bin/pkexec"};
  // The step's program; empty: the one installed beside the running program.
  std::string step;
  // Where the private folder for the package file is made; empty: $XDG_RUNTIME_DIR, else /tmp.
  std::string work_root;
};

std::shared_ptr<PackageInstaller> make_deb_installer(DebInstallerOptions options = {});

}  // namespace qr

#endif  // QR_UPDATER_DEB_INSTALLER_H_
