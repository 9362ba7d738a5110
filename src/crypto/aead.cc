/*
 * Derives keys from passwords and encrypts, decrypts and erases byte strings, using libargon2 and
 * OpenSSL. A sealed string is the ciphertext followed by its 16-byte tag, and opening splits it at
 * the same point, so the two functions must change together. The nonce is not part of the sealed
 * string: the caller has to keep it and pass the same one to open. Failures come back as nullopt
 * without a cause.
 */
#include "crypto/aead.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace qr {
namespace {

constexpr std::size_t kTagSize = 16;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::optional<Key256> derive_key_argon2id(std::string_view password, std::string_view salt) {
  Key256 key{};
  const int rc =
      argon2id_hash_raw(kArgon2Passes, kArgon2MemoryKiB, kArgon2Lanes, password.data(),
                        password.size(), salt.data(), salt.size(), key.data(), key.size());
  if (rc != ARGON2_OK) return std::nullopt;
  return key;
}

std::optional<std::string> aes256gcm_seal(const Key256& key, std::string_view nonce,
                                          std::string_view plaintext) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // The cipher is selected first without a key, because the nonce length must be set before the
  // nonce itself is loaded.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes(nonce)) != 1) {
    return std::nullopt;
  }
  // GCM ciphertext is as long as the plaintext, so 5 bytes of text give a 21-byte result.
  std::string out(plaintext.size() + kTagSize, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, total = 0;
  // Empty plaintext skips this call and leaves len at 0; the result is then the tag alone.
  if (!plaintext.empty() && EVP_EncryptUpdate(ctx.get(), dst, &len, bytes(plaintext),
                                              static_cast<int>(plaintext.size())) != 1) {
    return std::nullopt;
  }
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), dst + total, &len) != 1) return std::nullopt;
  total += len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, dst + total) != 1) {
    return std::nullopt;
  }
  out.resize(total + kTagSize);
  return out;
}

std::optional<std::string> aes256gcm_open(const Key256& key, std::string_view nonce,
                                          std::string_view sealed) {
  // Exactly 16 bytes is accepted as sealed empty text; 20 bytes split into 4 of ciphertext and 16
  // of tag.
  if (sealed.size() < kTagSize) return std::nullopt;
  const std::string_view body = sealed.substr(0, sealed.size() - kTagSize);
  // A copy, since the control call below takes a non-const pointer.
  std::string tag(sealed.substr(body.size()));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes(nonce)) != 1) {
    return std::nullopt;
  }
  std::string out(body.size(), '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  if (!body.empty() &&
      EVP_DecryptUpdate(ctx.get(), dst, &len, bytes(body), static_cast<int>(body.size())) != 1) {
    wipe(out);
    return std::nullopt;
  }
  // The expected tag has to be set before the final call, which is where it is compared.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), dst + len, &len) != 1) {
    // The tag did not verify: what was decrypted so far must not survive.
    wipe(out);
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> secure_random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    return std::nullopt;
  }
  return out;
}

void wipe(std::string& secret) {
  // Cleansing comes before clear(), which drops the length but leaves the bytes in place;
  // OPENSSL_cleanse is not optimised away as a plain memset could be.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

void wipe(Key256& key) { OPENSSL_cleanse(key.data(), key.size()); }

}  // namespace qr
