// Keys, signatures and packages for the updater tests, made at test time with Debian's own tools
// (minisign, dpkg-deb) so the verifier is checked against an independent signer.
#ifndef QR_TESTS_UPDATER_UPDATE_FIXTURES_H_
#define QR_TESTS_UPDATER_UPDATE_FIXTURES_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/base64.h"

namespace qr::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

inline bool run_quietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) == 0;
}

// A fresh folder removed with the object.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string t = (fs::temp_directory_path() / "qr-update-test-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A minisign key pair without password; `pubkey` is the configuration form (base64 of the
// public-key file).
struct SigningKey {
  fs::path secret;
  std::string pubkey;
};

inline SigningKey make_signing_key(const fs::path& dir, const std::string& name) {
  SigningKey key{dir / (name + ".sec"), {}};
  const fs::path pub = dir / (name + ".pub");
  EXPECT_TRUE(
      run_quietly("minisign -G -W -f -p '" + pub.string() + "' -s '" + key.secret.string() + "'"));
  key.pubkey = base64_encode(read_file(pub));
  return key;
}

// The manifest form of a detached signature of `bytes`: base64 of the ".minisig" file.
inline std::string sign(const fs::path& dir, const SigningKey& key, const std::string& bytes,
                        bool legacy = false, const std::string& trusted = "release") {
  const fs::path file = dir / "signed.bin";
  const fs::path sig = dir / "signed.bin.minisig";
  write_file(file, bytes);
  EXPECT_TRUE(run_quietly(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" +
                          key.secret.string() + "' -m '" + file.string() + "' -x '" + sig.string() +
                          "' -t '" + trusted + "'"));
  return base64_encode(read_file(sig));
}

// A Debian package named `name` at `version`, holding one small file with `payload`.
inline std::string make_deb(const fs::path& dir, const std::string& name,
                            const std::string& version, const std::string& payload = "test\n") {
  const fs::path root =
      dir / ("pkg-" + name + "-" + version + "-" + std::to_string(payload.size()));
  fs::create_directories(root / "DEBIAN");
  fs::create_directories(root / "usr/share/doc" / name);
  write_file(root / "DEBIAN/control",
             "Package: " + name + "\nVersion: " + version +
                 "\nArchitecture: all\nMaintainer: tests <t@example.invalid>\n"
                 "Description: test package\n");
  write_file(root / "usr/share/doc" / name / "README", payload);
  const fs::path deb = dir / (name + "_" + version + ".deb");
  EXPECT_TRUE(run_quietly("dpkg-deb --root-owner-group --build '" + root.string() + "' '" +
                          deb.string() + "'"));
  return read_file(deb);
}

inline bool have_tool(const char* name) { return run_quietly(std::string("command -v ") + name); }

}  // namespace qr::testing

#endif  // QR_TESTS_UPDATER_UPDATE_FIXTURES_H_
