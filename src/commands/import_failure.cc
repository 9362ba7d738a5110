/*
 * Puts the chosen file's name before the cause of a failure, falling back to the whole path.
 */
#include "commands/import_failure.h"

#include <string>

#include "base/message.h"
#include "base/text.h"
#include "formats/document_path.h"

namespace qr {

Unexpected import_failure(std::string_view path, std::string_view cause) {
  const auto name = path_file_name(path);
  return Err(message("无法导入「{}」：{}", utf8_lossy(name ? *name : path), cause));
}

}  // namespace qr
