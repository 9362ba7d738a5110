// Where exports land: the export root (the user's custom folder, else Documents/栖砚文档脱敏专家/
// 导出), its three sub-folders, and free file names inside them.
#ifndef QR_COMMANDS_EXPORT_DIRS_H_
#define QR_COMMANDS_EXPORT_DIRS_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "domain/json_writer.h"

namespace qr {

inline constexpr char kRedactedSubdir[] = "已脱敏";
inline constexpr char kRestoredSubdir[] = "已还原";
inline constexpr char kMappingSubdir[] = "映射与词库";

struct ExportDirInfo {
  std::string defaultDir;
  std::string effectiveDir;
  bool isCustom = false;
};
void write_json(json::Writer& w, const ExportDirInfo& v);

// XDG documents folder, else home, else "."; joined with the product title and "导出".
std::filesystem::path default_export_dir();
// The trimmed custom folder from the preferences when set, else the default; never fails.
std::filesystem::path resolve_export_root_dir();

// The first free name among "stem.ext", "stem (2).ext" … "stem (9999).ext", else the 10000th.
// Anything at a path, a dangling symbolic link included, counts as taken. Creates nothing.
std::filesystem::path unique_output_path(const std::filesystem::path& folder, std::string_view stem,
                                         std::string_view extension);

// mkdir -p (0777 less the umask); fails with "创建导出目录失败: {}".
Status create_export_dir(const std::filesystem::path& dir);

// create_export_dir for the root, then the sub-folder itself, which must be a real folder: a
// symbolic link in its place would lead exports out of the export folder, so it is refused.
Status create_export_subdir(const std::filesystem::path& dir);

// Writes `bytes` to a new file under the first free name, creating it exclusively and without
// following links, so an existing file is never overwritten even if it appears between the
// choice of the name and the write. The file is the owner's alone (0600): mapping files, packs
// and lexicons hold the originals. A failure gives `write_failed` filled with the cause.
Result<std::filesystem::path> write_new_export_file(const std::filesystem::path& folder,
                                                    std::string_view stem,
                                                    std::string_view extension,
                                                    std::string_view bytes,
                                                    std::string_view write_failed);

ExportDirInfo cmd_get_export_dir_info();
Result<std::string> cmd_open_export_dir();

// Paths travel to the page as text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);

}  // namespace qr

#endif  // QR_COMMANDS_EXPORT_DIRS_H_
