#include "settings/set_aside.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "settings/utc_time.h"

namespace qr {

Status set_aside_if_unparsable(const std::filesystem::path& path, const ParsesFn& parses,
                               std::string_view failure) {
  // Only a regular file can be the user's data; a folder in the way is left for the write to
  // report.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Ok();
  auto text = read_file_text(path);
  if (text && parses(*text)) return Ok();
  const std::string aside = path.string() + ".broken-" + current_utc_iso8601();
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    return Err(message(failure, os_error_text(errno)));
  }
  return Ok();
}

}  // namespace qr
