#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "update_fixtures.h"

namespace qr {
namespace {

using testing::ScratchDir;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Rewrites one line of a signature file (its configuration form).
std::string with_line(const std::string& sig_b64, int line, const std::string& text) {
  std::string file = *base64_decode_strict(sig_b64);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    lines.push_back(file.substr(start, end - start));
    start = end == std::string::npos ? file.size() : end + 1;
  }
  lines[line] = text;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return base64_encode(out);
}

TEST(MinisignTest, VerifiesBothFormsAndRefusesEveryAlteration) {
  if (!testing::have_tool("minisign")) GTEST_SKIP() << "minisign is not installed";
  ScratchDir dir;
  const auto key = testing::make_signing_key(dir.path, "release");
  const auto other = testing::make_signing_key(dir.path, "other");
  const std::string package = "package bytes\x01\x02";
  auto pub = parse_minisign_public_key(key.pubkey);
  ASSERT_TRUE(pub) << pub.error();
  // The configuration form is the whole public-key file: a comment line, whose key id minisign
  // prints without leading zeros (so its length varies from key to key), and the key line, which
  // is always 56 characters (42 bytes).
  const std::string pub_file = *base64_decode_strict(key.pubkey);
  ASSERT_TRUE(pub_file.starts_with("untrusted comment: ")) << pub_file;
  const std::size_t key_line = pub_file.find('\n') + 1;
  ASSERT_EQ(pub_file.substr(key_line), pub_file.substr(key_line, 56) + "\n") << pub_file;

  const std::string prehashed = testing::sign(dir.path, key, package);
  const std::string legacy = testing::sign(dir.path, key, package, /*legacy=*/true);
  std::string tampered = package;
  tampered[0] ^= 1;

  struct Case {
    const char* name;
    std::string signature;
    std::string message;
    const char* refusal;  // nullptr when verified
  } cases[] = {
      {"prehashed", prehashed, package, nullptr},
      {"legacy", legacy, package, nullptr},
      {"tampered byte, prehashed", prehashed, tampered,
       "签名与更新包不符，更新包可能已被篡改或损坏"},
      {"tampered byte, legacy", legacy, tampered, "签名与更新包不符，更新包可能已被篡改或损坏"},
      {"another key", testing::sign(dir.path, other, package), package,
       "签名来自其他密钥，不是本应用的发布者"},
      {"changed trusted comment", with_line(prehashed, 2, "trusted comment: release 9.9.9"),
       package, "签名的附注与签名不符，可能已被篡改"},
      {"not base64", "@@@", package, "签名不是有效的 Base64"},
      {"one line missing", with_line(prehashed, 3, ""), package, "签名格式无效"},
  };
  for (const auto& c : cases) {
    const Status verified = verify_minisign(*pub, c.signature, bytes_of(c.message));
    EXPECT_EQ(verified ? std::string() : verified.error(), c.refusal ? c.refusal : "") << c.name;
  }
}

TEST(MinisignTest, MalformedPublicKeysAreRefused) {
  for (const char* text : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"}) {
    EXPECT_FALSE(parse_minisign_public_key(text)) << text;
  }
}

}  // namespace
}  // namespace qr
