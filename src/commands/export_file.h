// Putting one exported file into an export sub-folder without ever leaving a partial file under
// its name or replacing anything there.
//
// The file is made in a private staging folder of our own naming (".qr-export-…") inside the
// sub-folder, flushed to the disk, and only then moved under the first free name by a move that
// fails instead of replacing ("(2)", "(3)" … when a name is taken, even if it was taken a moment
// ago). A process killed half-way leaves only the staging folder, which the next start removes.
#ifndef QR_COMMANDS_EXPORT_FILE_H_
#define QR_COMMANDS_EXPORT_FILE_H_

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/export_dirs.h"

namespace qr {

// What an exported file is called: "{export_stem(stem)}{tag}.{extension}", " (n)" before the
// extension from the second number on. Control characters of the extension become spaces, its
// leading dots are dropped; an empty one gives no dot.
struct ExportName {
  std::string stem;
  std::string tag;  // "_已脱敏", "_已还原": kept whole when the stem has to be shortened
  std::string extension;
};

// What a user's name becomes as the stem of a file: control characters (line feeds, tabs, NUL,
// the C1 range and the Unicode line and paragraph separators) become spaces, since a file
// manager shows them as nothing or breaks the line on them; leading dots and spaces go, since
// they would hide the file or hide where its name starts; nothing left gives "文档".
std::string export_stem(std::string_view stem);

// The file-system limit on one name, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name for the `number`th try (1 for the plain name), the stem shortened at a character
// boundary when the whole would pass kMaxFileNameBytes.
std::string export_file_name(const ExportName& name, int number);

// Writes the file at the path it is given; its error texts are answered unchanged.
using ExportWriter = std::function<Status(const std::string& output_path)>;

// Has `writer` make the file and moves it under the first free name in `folder` (numbers up to
// 10000). With `owner_only` the file is 0600 before it appears (it holds originals). Answers the
// name taken; failures of our own steps are `write_failed` with the cause in place of "{}".
Result<std::string> write_export_file(const ExportFolder& folder, const ExportName& name,
                                      const ExportWriter& writer, bool owner_only,
                                      std::string_view write_failed);

// The same for bytes already made; always owner only (mapping files, packs and lexicons).
Result<std::string> write_export_bytes(const ExportFolder& folder, const ExportName& name,
                                       std::string_view bytes, std::string_view write_failed);

// write_export_bytes into the mapping sub-folder of the export root; answers the path as text
// and shows the file in the file manager when asked.
Result<std::string> export_into_mapping_dir(const ExportName& name, std::string_view bytes,
                                            std::string_view write_failed, bool auto_open_folder);

// Removes `file_name` from `folder` when it is still a regular file: undoing the earlier files of
// a batch that failed half-way.
void remove_export_file(const ExportFolder& folder, const std::string& file_name);

// True for the names of staging folders.
bool is_export_staging_name(std::string_view name);

}  // namespace qr

#endif  // QR_COMMANDS_EXPORT_FILE_H_
