/*
 * Supplies the initial shortcut, active profile and enabled models for new preferences.
 */
#include "domain/app_settings.h"

namespace qr {

std::string default_global_shortcut() { return "Alt+Shift+R"; }
std::string default_active_profile_id() { return "default"; }
std::vector<std::string> default_enabled_model_ids() { return {"tessfold"}; }

}  // namespace qr
