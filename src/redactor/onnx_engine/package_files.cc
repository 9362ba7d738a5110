/*
 * Locates the three files of a model package by searching the folder and its direct subfolders in
 * a fixed order. A fixed name is taken from the first folder that holds a usable file; only the
 * network has fallbacks, ending in a scan for other .onnx files. Each file is searched for on its
 * own, so the three may come from different folders.
 */
#include "redactor/onnx_engine/package_files.h"

#include <algorithm>
#include <system_error>

#include "base/text.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

bool counts(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::status(p, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  // On error file_size returns the largest value, not 0, so ec is tested along with the size.
  const auto size = fs::file_size(p, ec);
  return !ec && size > 0;
}

// Component by component, each by its bytes (std::filesystem::path::compare does exactly that
// on POSIX).
bool path_less(const fs::path& a, const fs::path& b) { return a.compare(b) < 0; }

std::vector<fs::path> listing(const fs::path& folder, bool* ok) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  *ok = !ec;
  // A failed open or step ends the loop and keeps the entries gathered so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(it->path());
  return out;
}

bool onnx_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  // Five bytes is the length of ".onnx"; case is folded below, so "a.ONNX" passes.
  if (ext.size() != 5 || !is_valid_utf8(ext)) return false;
  std::string lower = ext;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == ".onnx";
}

}  // namespace

std::optional<fs::path> find_named_nonempty_file(const std::vector<fs::path>& folders,
                                                 std::string_view name) {
  for (const auto& folder : folders) {
    fs::path candidate = folder / name;
    if (counts(candidate)) return candidate;
  }
  return std::nullopt;
}

OnnxResult<ModelPackageFiles> resolve_model_package_files(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return missing_file(folder.string(), "模型包目录");

  std::vector<fs::path> search{folder};
  bool ok = false;
  std::vector<fs::path> subfolders;
  for (const auto& entry : listing(folder, &ok)) {
    const std::string name = entry.filename().string();
    if (name.starts_with('.')) continue;
    std::error_code dir_ec;
    if (fs::is_directory(entry, dir_ec)) subfolders.push_back(entry);
  }
  // Directory iteration order is unspecified; sorting makes the same package resolve the same way.
  std::sort(subfolders.begin(), subfolders.end(), path_less);
  search.insert(search.end(), subfolders.begin(), subfolders.end());

  ModelPackageFiles files;
  // The name outranks the folder: model.onnx in a subfolder beats model_quantized.onnx at the top.
  if (auto m = find_named_nonempty_file(search, "model.onnx")) {
    files.model = *m;
  } else if (auto q = find_named_nonempty_file(search, "model_quantized.onnx")) {
    files.model = *q;
  } else {
    std::optional<fs::path> best;
    for (const auto& dir : search) {
      bool listed = false;
      for (const auto& entry : listing(dir, &listed)) {
        if (entry.filename().string().starts_with('.') || !onnx_extension(entry)) continue;
        if (!counts(entry)) continue;
        // Keeps the smallest path over all folders, not the first folder's hit: of p/z.onnx and
        // p/a/m.onnx the second wins, as component "a" sorts before "z.onnx".
        if (!best || path_less(entry, *best)) best = entry;
      }
    }
    if (!best) return missing_file(folder.string(), "*.onnx");
    files.model = *best;
  }
  auto tokenizer = find_named_nonempty_file(search, "tokenizer.json");
  if (!tokenizer) return missing_file(folder.string(), "tokenizer.json");
  files.tokenizer = *tokenizer;
  auto config = find_named_nonempty_file(search, "config.json");
  if (!config) return missing_file(folder.string(), "config.json");
  files.config = *config;
  return files;
}

}  // namespace qr
