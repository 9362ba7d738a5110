// Small zip archives for the writer tests, built and inspected with libzip directly so the tests
// do not depend on the code under test.
#ifndef QR_TESTS_FORMATS_WRITER_FIXTURE_H_
#define QR_TESTS_FORMATS_WRITER_FIXTURE_H_

#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qr::writer_testing {

struct FixtureEntry {
  std::string name;
  std::string data;
  bool encrypt = false;  // AES-256 with a password nobody gives
};

// Writes a zip with the entries in order (stored with the source's odd options: level 9,
// a 2021 time, mode 0600) to `path`.
inline void write_zip(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries) {
  std::filesystem::remove(path);
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open");
  std::vector<std::string> keep;
  keep.reserve(entries.size());
  for (const auto& e : entries) {
    keep.push_back(e.data);
    zip_source_t* src = zip_source_buffer(za, keep.back().data(), keep.back().size(), 0);
    const zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (i < 0) throw std::runtime_error(zip_strerror(za));
    zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 9);
    zip_file_set_dostime(za, i, 0x6000, 0x52A1, 0);
    zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, 0100600u << 16);
    if (e.encrypt) zip_file_set_encryption(za, i, ZIP_EM_AES_256, "secret");
  }
  if (zip_close(za) != 0) throw std::runtime_error(zip_strerror(za));
}

struct ReadEntry {
  std::string name;
  std::string data;
  std::uint16_t method = 0;
  std::uint32_t external = 0;
  std::uint8_t opsys = 0;
  time_t mtime = 0;
  bool encrypted = false;
};

inline std::vector<ReadEntry> read_zip_entries(zip_t* za) {
  std::vector<ReadEntry> out;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    ReadEntry e;
    zip_stat_t st;
    zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st);
    e.name = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    e.method = st.comp_method;
    e.mtime = st.mtime;
    e.encrypted = st.encryption_method != ZIP_EM_NONE;
    zip_file_get_external_attributes(za, i, 0, &e.opsys, &e.external);
    zip_file_t* f = zip_fopen_index(za, i, 0);
    if (!f) throw std::runtime_error("entry not readable");
    char buf[65536];
    zip_int64_t got;
    while ((got = zip_fread(f, buf, sizeof buf)) > 0) e.data.append(buf, got);
    zip_fclose(f);
    out.push_back(std::move(e));
  }
  zip_discard(za);
  return out;
}

inline std::vector<ReadEntry> read_zip(const std::filesystem::path& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) throw std::runtime_error("not a readable zip: " + path.string());
  return read_zip_entries(za);
}

// The entries of an archive held in memory (an embedded package); throws when it is none.
inline std::vector<ReadEntry> read_zip_bytes(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!src) throw std::runtime_error("zip_source_buffer_create");
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!za) {
    zip_source_free(src);
    throw std::runtime_error("not a readable zip in memory");
  }
  return read_zip_entries(za);
}

inline std::string entry_data(const std::vector<ReadEntry>& entries, const std::string& name) {
  for (const auto& e : entries) {
    if (e.name == name) return e.data;
  }
  throw std::runtime_error("no entry " + name);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  explicit TempDir(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() /
              (tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

// Replaces every occurrence of each key, in order, and records what it was given.
struct MapReplacer {
  std::vector<std::pair<std::string, std::string>> map;
  std::vector<std::string>* calls = nullptr;

  std::string operator()(std::string_view in) const {
    if (calls) calls->emplace_back(in);
    std::string s(in);
    for (const auto& [from, to] : map) {
      std::size_t pos = 0;
      while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
      }
    }
    return s;
  }
};

}  // namespace qr::writer_testing

#endif  // QR_TESTS_FORMATS_WRITER_FIXTURE_H_
