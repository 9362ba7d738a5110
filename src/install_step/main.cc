// orvane-redaction-install-update: the root-run step of an update installation, installed with
// the package and started by the authorisation agent. It checks the package against the release
// key built into it, never one its caller could hand it (updater/install_step.h).
#include "updater/install_step.h"

#ifndef QR_UPDATE_PUBKEY
#define QR_UPDATE_PUBKEY ""
#endif

int main(int argc, char** argv) {
  qr::InstallStepConfig config;
  config.pubkey = QR_UPDATE_PUBKEY;
  config.installed_version = [] { return qr::dpkg_installed_version(qr::kUpdatePackageName); };
  return qr::install_step_main(config, argc, argv);
}
