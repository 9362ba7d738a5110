// The files of a model package folder: the network, `tokenizer.json` and `config.json`.
#ifndef QR_REDACTOR_ONNX_ENGINE_PACKAGE_FILES_H_
#define QR_REDACTOR_ONNX_ENGINE_PACKAGE_FILES_H_

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "redactor/onnx_engine/onnx_error.h"

namespace qr {

struct ModelPackageFiles {
  std::filesystem::path model;
  std::filesystem::path tokenizer;
  std::filesystem::path config;
};

// Searches the folder, then its direct non-hidden subfolders in byte-wise path order. Files
// count when they are regular (following symbolic links) and not empty.
OnnxResult<ModelPackageFiles> resolve_model_package_files(const std::filesystem::path& folder);

// The first folder's joined path holding a counting file named `name`.
std::optional<std::filesystem::path> find_named_nonempty_file(
    const std::vector<std::filesystem::path>& folders, std::string_view name);

}  // namespace qr

#endif  // QR_REDACTOR_ONNX_ENGINE_PACKAGE_FILES_H_
