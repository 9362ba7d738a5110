// Showing a file selected in the desktop's file manager, and opening a folder there. Both only
// start something and return at once; nothing is waited for.
//
// Paths reach the desktop only as file:// URIs of absolute paths (never as a command's argument),
// so a path that starts with "-" cannot turn into an option, and only folders are ever handed to
// a launcher: a file given to the default handler would be opened or run.
#ifndef QR_FORMATS_FILE_MANAGER_H_
#define QR_FORMATS_FILE_MANAGER_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

// The two desktop operations, replaceable in tests.
struct FileManagerBackend {
  // Asks the file manager service to show the item at `file_uri` selected; returns false when no
  // file manager service is there to take the request. Does not wait for it to be shown.
  std::function<bool(const std::string& file_uri)> show_item;
  // Starts the default folder handler on `folder_uri`; the error is the launcher's own text.
  std::function<Status(const std::string& folder_uri)> open_folder;
};

// org.freedesktop.FileManager1.ShowItems on the session bus, and GIO's handler for folders.
const FileManagerBackend& system_file_manager_backend();

// The absolute, lexically normal form of `path` (relative paths against the working folder).
std::string absolute_path_for(std::string_view path);

// file:// URI of an absolute path, every byte outside the unreserved set percent-encoded.
std::string file_uri_for_absolute_path(std::string_view absolute_path);

// Shows the file selected; when no file manager service answers, opens its parent folder.
// A path that does not exist still succeeds. Failure: "打开文件管理器失败: {}".
Status reveal_in_file_manager(std::string_view path, const FileManagerBackend& backend);
Status reveal_in_file_manager(std::string_view path);

// Opens the folder. A path naming something other than a folder is refused.
// Failure: "在文件管理器中打开目录失败: {}".
Status open_directory_in_file_manager(std::string_view dir, const FileManagerBackend& backend);
Status open_directory_in_file_manager(std::string_view dir);

}  // namespace qr

#endif  // QR_FORMATS_FILE_MANAGER_H_
