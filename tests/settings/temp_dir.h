// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#ifndef QR_TESTS_SETTINGS_TEMP_DIR_H_
#define QR_TESTS_SETTINGS_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qr::testing {

// Copying is deleted because each object removes its folder when it ends; a copy would delete the
// folder under the other.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's in place and creates the folder, so it needs a writable
    // buffer.
    std::string templ = (std::filesystem::temp_directory_path() / "qr-test-XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Names of the entries directly inside `dir`, sorted.
  static std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  // Existing content is truncated, and the temporary stream closes at the end of this statement,
  // so the next read sees the bytes.
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace qr::testing

#endif  // QR_TESTS_SETTINGS_TEMP_DIR_H_
