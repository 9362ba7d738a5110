#include "commands/update_commands.h"

#include "app/app_context.h"
#include "domain/json_writer.h"
#include "settings/settings_store.h"
#include "telemetry/telemetry.h"
#include "updater/deb_installer.h"

namespace qr {
namespace {

// A preferences file that cannot be read keeps the network closed, as every network gate does.
bool strict_offline_now() { return strict_offline_mode_in_effect(load_settings_or_defaults()); }

void record_in_security_status(const std::string& purpose, const std::string& url) {
  TelemetryState::global().record_outbound_request(purpose, url);
}

}  // namespace

void emit_status(AppHandle& app, const UpdateStatus& status) {
  // Only a page that is gone fails to take it, and then no one is left to tell.
  (void)app.emit(kUpdateStatusEvent, json::to_text(status));
}

UpdateHost update_host_for(AppHandle& app) {
  UpdateHost host;
  host.publish = [&app](const UpdateStatus& status) { emit_status(app, status); };
  host.restart = [&app] { app.restart(); };
  host.record_request = record_in_security_status;
  return host;
}

UpdaterFactory updater_factory_for(AppHandle& app) {
  return [&app]() {
    const AppConfig& config = app.context().config;
    UpdaterSettings settings;
    settings.endpoints = config.updater.endpoints;
    settings.pubkey = config.updater.pubkey;
    settings.current = config.version;
    settings.installer = make_deb_installer();
    settings.record_redirect = record_in_security_status;
    return build_updater(std::move(settings));
  };
}

UpdateStatus cmd_check_for_update(AppHandle& app, bool autoDownload) {
  return check_for_update(global_updater(), strict_offline_now(), autoDownload,
                          update_host_for(app), updater_factory_for(app));
}

Status cmd_install_ready_update(AppHandle& app) {
  return install_ready_update(global_updater(), strict_offline_now(), update_host_for(app),
                              updater_factory_for(app));
}

}  // namespace qr
