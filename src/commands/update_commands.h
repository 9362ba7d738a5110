// The updater's page commands and how the application serves the update flow: statuses go out as
// the event "app-update-status", network accesses into the security status, the restart through
// the application handle.
#ifndef QR_COMMANDS_UPDATE_COMMANDS_H_
#define QR_COMMANDS_UPDATE_COMMANDS_H_

#include "app/app_handle.h"
#include "base/result.h"
#include "updater/update_flow.h"

namespace qr {

// Sends "app-update-status" with the status to every listener; a failure is ignored.
void emit_status(AppHandle& app, const UpdateStatus& status);

UpdateHost update_host_for(AppHandle& app);

// The real component from the build-time configuration, installing through the package manager.
UpdaterFactory updater_factory_for(AppHandle& app);

UpdateStatus cmd_check_for_update(AppHandle& app, bool autoDownload);
Status cmd_install_ready_update(AppHandle& app);

}  // namespace qr

#endif  // QR_COMMANDS_UPDATE_COMMANDS_H_
