/*
 * Checks that key derivation repeats for equal inputs and varies with the salt, and that sealed
 * text opens only with its own key and unaltered bytes.
 */
#include "crypto/aead.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

std::string hex(const Key256& k) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : k) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Aead, Argon2idSaltLengthRules) {
  EXPECT_FALSE(derive_key_argon2id("pw", "1234"));  // shorter than 8 bytes
  auto k8 = derive_key_argon2id("pw", "12345678");
  auto k32 = derive_key_argon2id("pw", std::string(32, 's'));
  ASSERT_TRUE(k8 && k32);
  EXPECT_NE(hex(*k8), hex(*k32));
  EXPECT_EQ(hex(*derive_key_argon2id("pw", "12345678")), hex(*k8));  // deterministic
}

TEST(Aead, SealOpenAndTamper) {
  Key256 key{};
  key[0] = 7;
  const std::string nonce(12, 'n');
  auto sealed = aes256gcm_seal(key, nonce, "[]");
  ASSERT_TRUE(sealed);
  // GCM adds no padding: 2 bytes of text plus the 16-byte tag make 18.
  EXPECT_EQ(sealed->size(), 18u);
  EXPECT_EQ(aes256gcm_open(key, nonce, *sealed), std::string("[]"));

  std::string altered = *sealed;
  altered[0] ^= 1;
  EXPECT_FALSE(aes256gcm_open(key, nonce, altered));
  Key256 other = key;
  other[1] = 1;
  EXPECT_FALSE(aes256gcm_open(other, nonce, *sealed));
  // At 15 bytes the input is shorter than the tag alone, so it must be refused before any
  // decryption.
  EXPECT_FALSE(aes256gcm_open(key, nonce, sealed->substr(0, 15)));
}

}  // namespace
}  // namespace qr
