#include "shell/web_extension_dir.h"

#include <string>
#include <system_error>

namespace qr::shell {

std::filesystem::path web_process_extension_dir(const std::filesystem::path& executable,
                                                std::string_view libdir) {
  // WebKit loads every library in the folder into the page's process: a folder found from a
  // relative path would be one of wherever the program happened to be started.
  if (!executable.is_absolute()) return {};
  const std::filesystem::path bin = executable.parent_path();
  const std::filesystem::path candidates[] = {
      (bin / ".." / std::string(libdir) / "orvane-redaction" / "web-process").lexically_normal(),
      bin / "web-process",
  };
  for (const std::filesystem::path& dir : candidates) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return dir;
  }
  return {};
}

}  // namespace qr::shell
