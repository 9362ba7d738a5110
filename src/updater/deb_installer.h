// Installs a verified update package on Linux: the package (a .deb of this application) is
// written to a private file created exclusively, its control fields are checked against the
// release, and the package manager is started through the desktop's authorisation agent
// (`pkexec dpkg -i -- FILE`), with an argument list and no shell.
#ifndef QR_UPDATER_DEB_INSTALLER_H_
#define QR_UPDATER_DEB_INSTALLER_H_

#include <memory>
#include <string>
#include <vector>

#include "updater/updater.h"

namespace qr {

// The package name every update must carry.
inline constexpr char kUpdatePackageName[] = "orvane-redaction";

struct DebInstallerOptions {
  // The install command; the package file is appended as its last argument.
  std::vector<std::string> command = {"/usr/bin/pkexec", "/usr/bin/dpkg", "-i", "--"};
  // Where the private folder for the package file is made; empty: $XDG_RUNTIME_DIR, else /tmp.
  std::string work_root;
};

std::shared_ptr<PackageInstaller> make_deb_installer(DebInstallerOptions options = {});

}  // namespace qr

#endif  // QR_UPDATER_DEB_INSTALLER_H_
