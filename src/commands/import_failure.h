// The failure of a command that reads one file the user chose (a mapping file, a pack, a lexicon):
// it names the file, since a message about a file that does not say which one leaves the user
// guessing once several have been tried.
#ifndef QR_COMMANDS_IMPORT_FAILURE_H_
#define QR_COMMANDS_IMPORT_FAILURE_H_

#include <string_view>

#include "base/result.h"

namespace qr {

// "无法导入「{file name}」：{cause}", the file name being the last component of `path` (invalid
// UTF-8 replaced by U+FFFD; the path itself when it has none).
Unexpected import_failure(std::string_view path, std::string_view cause);

// `result` as it is, or its failure named as above.
template <typename T>
Result<T> named_import(std::string_view path, Result<T> result) {
  if (!result) return import_failure(path, result.error());
  return result;
}

}  // namespace qr

#endif  // QR_COMMANDS_IMPORT_FAILURE_H_
