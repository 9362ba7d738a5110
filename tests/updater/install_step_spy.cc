// A test build of the update install step: the same step, run without root and configured from
// the environment (the test's release key, a scratch folder in place of the root-only one, and a
// spy in place of `dpkg -i`). Never installed.
//   QR_STEP_PUBKEY             the release key (base64 of a minisign public-key file)
//   QR_STEP_WORK_ROOT          where the private folder for the copy is made
//   QR_STEP_INSTALL            the install command, its words separated by tabs
//   QR_STEP_INSTALLED_VERSION  the version "installed" now; unset: none
#include <cstdlib>
#include <string>

#include "updater/install_step.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t tab = text.find('\t', pos);
    out.push_back(text.substr(pos, tab - pos));
    if (tab == std::string::npos) break;
    pos = tab + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qr::InstallStepConfig config;
  config.require_root = false;
  config.pubkey = env("QR_STEP_PUBKEY");
  config.work_root = env("QR_STEP_WORK_ROOT");
  config.install_command = words(env("QR_STEP_INSTALL"));
  if (std::getenv("QR_STEP_INSTALLED_VERSION") != nullptr) {
    config.installed_version = [] { return std::optional(env("QR_STEP_INSTALLED_VERSION")); };
  }
  return qr::install_step_main(config, argc, argv);
}
