// The application data folder: everything the application stores lives below it.
#ifndef QR_SETTINGS_APP_DATA_DIR_H_
#define QR_SETTINGS_APP_DATA_DIR_H_

#include <filesystem>

namespace qr {

// "<home>/.qredaction", where home is $HOME when set and not empty, else the home folder of the
// real user's password entry, else "." (the current folder). Only names the folder: it is neither
// created nor checked, and nothing is cached.
std::filesystem::path default_app_data_dir();

// The folder holds must-redact names in clear text: an existing one that is a real folder of
// ours but open to others is brought back to 0700. Anything else is left alone.
void tighten_app_data_dir(const std::filesystem::path& dir);

}  // namespace qr

#endif  // QR_SETTINGS_APP_DATA_DIR_H_
