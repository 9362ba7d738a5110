// The native open dialog the page reaches as the command "dialog_open".
#ifndef QR_SHELL_DIALOG_H_
#define QR_SHELL_DIALOG_H_

#include <nlohmann/json.hpp>
#include <string_view>

#include "lib/dispatcher.h"

namespace qr::shell {

class GtkApp;

// Returns false for any other name. The dialog opens on the main thread, modal to "main", and
// answers when it closes: null, a path, or a list of paths.
bool handle_dialog_command(GtkApp& app, std::string_view name, const nlohmann::json& args,
                           ReplyFn& reply);

}  // namespace qr::shell

#endif  // QR_SHELL_DIALOG_H_
