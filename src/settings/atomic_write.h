// Replacing a JSON file so that a reader sees either the old content or the new content whole.
//
// The text goes to a fresh temporary file in the target's own folder, is flushed to the disk and
// then renamed over the target. Each stored file kind has its own temporary name and messages.
// Folders are created 0700 and files 0600: the data folder holds the user's must-redact names in
// clear text.
#ifndef QR_SETTINGS_ATOMIC_WRITE_H_
#define QR_SETTINGS_ATOMIC_WRITE_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

enum class JsonFileKind {
  kPreferences,  // settings.json
  kDictionary,   // the older single dictionary, dictionary.json
  kProfile,      // a dictionary pack file
};

// The file-system calls of a write, so tests can make each step fail (tests run as root, where
// permission bits stop nothing). Each behaves like its POSIX namesake, reporting through errno.
struct FileOps {
  std::function<int(const char* path, mode_t mode)> mkdir;
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path)> unlink;
};

const FileOps& posix_file_ops();

// Produces the JSON text; its error is the JSON writer's message.
using JsonTextFn = std::function<Result<std::string>()>;

// Writes the text from `make_text` to `target` atomically. Fails with the kind's message for the
// first step that fails; the target is only ever touched by the final rename and no temporary
// file is left behind on failure.
Status atomic_write_json(const std::filesystem::path& target, JsonFileKind kind,
                         const JsonTextFn& make_text, const FileOps& ops = posix_file_ops());

// Same, for text already made.
Status atomic_write_json(const std::filesystem::path& target, JsonFileKind kind,
                         const std::string& text, const FileOps& ops = posix_file_ops());

// True for the temporary name a write of any kind gives its file (".settings.{uuid}.tmp" and the
// like), so a start after a killed write can find what it left.
bool is_atomic_write_temp_name(std::string_view name);

// mkdir -p with mode 0700 for every folder it creates. Returns 0 or the errno of the failure.
int create_private_dirs(const std::filesystem::path& dir, const FileOps& ops = posix_file_ops());

}  // namespace qr

#endif  // QR_SETTINGS_ATOMIC_WRITE_H_
