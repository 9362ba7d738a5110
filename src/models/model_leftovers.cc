#include "models/model_leftovers.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "models/model_adapter.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

// Unpacked packages may nest folders; deeper than this is not a model's.
constexpr int kMaxPackageDepth = 16;

bool is_uuid_v4_text(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The entries of one of our own folders; none when a link stands in its place.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// Puts a lone backup back as the model's folder when it is quiet, ours, and nothing took the
// folder's place meanwhile.
bool restore_backup(const fs::path& staging, const std::string& name, const fs::path& model_dir,
                    std::chrono::seconds min_age) {
  const fs::path backup = staging / name;
  struct stat st;
  if (::lstat(backup.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return false;
  }
  if (st.st_mtime > std::time(nullptr) - static_cast<std::time_t>(min_age.count())) return false;
  return ::renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, model_dir.c_str(), RENAME_NOREPLACE) == 0;
}

bool path_absent(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

std::optional<StagingName> parse_staging_name(std::string_view name) {
  if (name.size() < 38 || name[name.size() - 37] != '-') return std::nullopt;
  if (!is_uuid_v4_text(name.substr(name.size() - 36))) return std::nullopt;
  std::string_view id = name.substr(0, name.size() - 37);
  StagingName out;
  constexpr std::string_view kBackup = "-backup";
  if (id.ends_with(kBackup)) {
    id.remove_suffix(kBackup.size());
    out.backup = true;
  }
  if (!validate_model_id(id)) return std::nullopt;
  out.model_id = std::string(id);
  return out;
}

std::optional<std::string> download_leftover_model(std::string_view name) {
  if (name.ends_with(".part")) name.remove_suffix(5);
  if (!validate_model_id(name)) return std::nullopt;
  return std::string(name);
}

int remove_model_leftovers(const fs::path& models_dir, ModelDownloadManager& manager,
                           std::chrono::seconds min_age) {
  const StaleSweep sweep{.min_age = min_age, .max_depth = kMaxPackageDepth};
  int removed = 0;
  const fs::path staging = models_dir / ".staging";
  for (const std::string& name : names_in(staging)) {
    const auto parsed = parse_staging_name(name);
    if (!parsed) continue;
    // A model downloading now keeps its entries: they are its own, and fresh.
    (void)manager.run_if_idle(parsed->model_id, [&] {
      const fs::path model_dir = models_dir / parsed->model_id;
      if (parsed->backup && path_absent(model_dir)) {
        if (restore_backup(staging, name, model_dir, min_age)) ++removed;
        return;
      }
      if (remove_stale_entry(staging, name, sweep)) ++removed;
    });
  }
  const fs::path downloads = models_dir / ".downloads";
  for (const std::string& name : names_in(downloads)) {
    const auto model_id = download_leftover_model(name);
    if (!model_id) continue;
    // As above: a running download's partial file is its own.
    (void)manager.run_if_idle(*model_id, [&] {
      if (remove_stale_entry(downloads, name, sweep)) ++removed;
    });
  }
  return removed;
}

}  // namespace qr
