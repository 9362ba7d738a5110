/*
 * Checks the encrypted mapping file in both directions: stored files must decrypt to known
 * entries, and fresh ones must survive a round trip. The fault tests take a sound stored file and
 * change one part of it, so each error can be traced to that change. Format, password and key
 * derivation faults each have their own message, while a wrong password and altered data share
 * one.
 */
#include "crypto/qmap.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/base64.h"

namespace qr {
namespace {

// Covers what a text format can easily damage: quotes, a line break, characters beyond 16 bits,
// and confidence both absent and set.
const std::vector<MappingEntry> kMixed = {
    {"〔人01〕", "张三", EntityCategory::person, MatchSource::dict, std::nullopt},
    {"〔企01〕", "栖砚\"科技\"\n有限公司", EntityCategory::org, MatchSource::model, 0.85f},
    {"〔词01〕", "𠀀𝄞 emoji 😀", EntityCategory::term, MatchSource::regex, std::nullopt},
};

std::string golden(const char* name) {
  return *read_file_text(std::string(QR_TEST_DATA_DIR) + "/crypto/" + name);
}

// Replaces the value of one envelope member (the text between its quotes after the key).
std::string with_member(std::string text, const std::string& key, const std::string& raw_value) {
  // Relies on one space after the colon. The offset of 4 skips two quotes, the colon and that
  // space, so for "version" the value starts 11 characters on. It ends at the first comma or line
  // break, so the old value may contain neither.
  const auto k = text.find("\"" + key + "\": ");
  const auto start = k + key.size() + 4;
  const auto end = text.find_first_of(",\n", start);
  return text.replace(start, end - start, raw_value);
}

TEST(Qmap, ReadsFilesWrittenByAnIndependentImplementation) {
  EXPECT_EQ(*decrypt_qmap(golden("empty.qmap"), "口令 测试"), std::vector<MappingEntry>{});
  // Two spaces are a real password; it is neither trimmed nor treated as empty.
  EXPECT_EQ(*decrypt_qmap(golden("mixed.qmap"), "  "), kMixed);
  EXPECT_EQ(*decrypt_qmap(golden("salt8.qmap"), "p@ss"), std::vector<MappingEntry>{kMixed[0]});
}

TEST(Qmap, RoundTripsWithFreshSaltAndNonce) {
  auto a = encrypt_qmap(kMixed, "口令");
  auto b = encrypt_qmap(kMixed, "口令");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(
      a->starts_with("{\n  \"version\": 1,\n  \"kdf\": \"argon2id\",\n  \"cipher\": "
                     "\"aes-256-gcm\",\n  \"salt\": \""));
  EXPECT_EQ(a->back(), '}');
  EXPECT_EQ(*decrypt_qmap(*a, "口令"), kMixed);
  EXPECT_EQ(*decrypt_qmap(*b, "口令"), kMixed);

  auto empty = encrypt_qmap({}, "x");
  ASSERT_TRUE(empty);
  // The key in quotes, the colon, the space and the opening quote are 15 characters. The 18 sealed
  // bytes after them become 24 base64 characters without padding.
  const auto at = empty->find("\"ciphertext\": \"") + 15;
  EXPECT_EQ(empty->find('"', at) - at, 24u);  // "[]" plus the tag
}

TEST(Qmap, WrongPasswordOrAlteredCiphertextFailsAsDecrypt) {
  const std::string file = golden("salt8.qmap");
  EXPECT_EQ(decrypt_qmap(file, "p@ss ").error(), "解密失败：口令错误或文件已损坏");
  const auto at = file.find("\"ciphertext\": \"") + 15;
  std::string altered = file;
  // Another valid base64 letter, so decoding still works and the failure comes from the tag check.
  altered[at] = altered[at] == 'A' ? 'B' : 'A';
  EXPECT_EQ(decrypt_qmap(altered, "p@ss").error(), "解密失败：口令错误或文件已损坏");
}

TEST(Qmap, EnvelopeFaultsInOrder) {
  const std::string file = golden("salt8.qmap");
  const std::string invalid = "无效的 .qmap 密钥文件格式";
  // The first case has an empty password too, yet reports the format, so the envelope is checked
  // first. 257 would become 1 if cut to 8 bits, and must not pass as version 1. A 4-byte salt is
  // well formed and fails only in key derivation.
  struct Case {
    std::string name, content, password, error;
  } cases[] = {
      {"not json", "hello", "", invalid},
      {"byte-order mark", "\xEF\xBB\xBF" + file, "p@ss", invalid},
      {"trailing text", file + "x", "p@ss", invalid},
      {"version 2", with_member(file, "version", "2"), "p@ss", invalid},
      {"version beyond u8", with_member(file, "version", "257"), "p@ss", invalid},
      {"kdf a number", with_member(file, "kdf", "5"), "p@ss", invalid},
      {"kdf missing",
       "{\"version\":1,\"cipher\":\"c\",\"salt\":\"AAAAAAAAAAA=\",\"nonce\":"
       "\"AAAAAAAAAAAAAAAA\",\"ciphertext\":\"\"}",
       "p@ss", invalid},
      {"duplicate member", "{\"version\":1,\"version\":1}", "p@ss", invalid},
      {"nonce of 16 bytes",
       with_member(file, "nonce", "\"" + base64_encode(std::string(16, 'n')) + "\""), "p@ss",
       invalid},
      {"salt padding removed", with_member(file, "salt", "\"T7v1AIx7SBI\""), "p@ss", invalid},
      {"empty password on a sound file", file, "", "口令不能为空"},
      {"salt of 4 bytes", with_member(file, "salt", "\"" + base64_encode("abcd") + "\""), "p@ss",
       "密钥派生失败"},
  };
  for (const auto& c : cases) {
    auto r = decrypt_qmap(c.content, c.password);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  EXPECT_EQ(encrypt_qmap(kMixed, "").error(), "口令不能为空");
}

TEST(Qmap, AlgorithmNamesAndUnknownMembersAreNotConsulted) {
  std::string file = with_member(golden("salt8.qmap"), "kdf", "\"scrypt\"");
  file = with_member(file, "cipher", "\"chacha\"");
  // Position 1 is just after the opening brace, so the nested extra member comes before all the
  // known ones.
  file.insert(1, "\n  \"note\": {\"x\": [1, 2]},");
  EXPECT_EQ(*decrypt_qmap(file, "p@ss"), std::vector<MappingEntry>{kMixed[0]});
}

}  // namespace
}  // namespace qr
