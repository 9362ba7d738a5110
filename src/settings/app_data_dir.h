// The application data folder: everything the application stores lives below it.
#ifndef QR_SETTINGS_APP_DATA_DIR_H_
#define QR_SETTINGS_APP_DATA_DIR_H_

#include <filesystem>

namespace qr {

// "<home>/.qredaction", where home is $HOME when set and not empty, else the home folder of the
// real user's password entry, else "." (the current folder). Only names the folder: it is neither
// created nor checked, and nothing is cached.
std::filesystem::path default_app_data_dir();

}  // namespace qr

#endif  // QR_SETTINGS_APP_DATA_DIR_H_
