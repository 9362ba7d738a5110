// Where exports land: the export root (the user's custom folder, else Documents/栖砚文档脱敏专家/
// 导出), its three sub-folders, and free file names inside them.
#ifndef QR_COMMANDS_EXPORT_DIRS_H_
#define QR_COMMANDS_EXPORT_DIRS_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/json_writer.h"
#include "formats/file_io.h"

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

// mkdir -p (0777 less the umask); fails with "创建导出目录失败: {}".
Status create_export_dir(const std::filesystem::path& dir);

// An export sub-folder, held open: files are made relative to `fd`, so a link put in place of
// the sub-folder after it was opened cannot lead them elsewhere.
struct ExportFolder {
  std::filesystem::path path;
  UniqueFd fd;
};

// create_export_dir for the root, then the sub-folder `name` in it, created and opened without
// following a link: a symbolic link in its place would lead exports out of the export folder, so
// it is refused with "创建导出目录失败: {} 不是文件夹（符号链接不被跟随）".
Result<ExportFolder> open_export_subdir(const std::filesystem::path& root, std::string_view name);

// The three sub-folders of `root`, for start-up clean-up.
std::vector<std::filesystem::path> export_subdirs(const std::filesystem::path& root);

ExportDirInfo cmd_get_export_dir_info();
Result<std::string> cmd_open_export_dir();

// Paths travel to the page as text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& p);

}  // namespace qr

#endif  // QR_COMMANDS_EXPORT_DIRS_H_
