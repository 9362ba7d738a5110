/*
 * Turns a mapping list into a password-protected JSON envelope and back. Encryption draws a new
 * salt and nonce, derives the key, seals the list's JSON and stores the binary parts as base64.
 * Decryption checks the envelope first, repeats the derivation with the stored salt, and parses
 * the list only once the tag has verified. Each failure is reported as the text of a CryptoError.
 */
#include "crypto/qmap.h"

#include "crypto/aead.h"
#include "base/base64.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"
#include "domain/records_json.h"

namespace qr {
namespace {

constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kNonceSize = 12;

// The salt, nonce and ciphertext are base64 text here, and the ciphertext includes the tag.
struct QmapEnvelope {
  std::uint8_t version = 0;
  std::string kdf;
  std::string cipher;
  std::string salt;
  std::string nonce;
  std::string ciphertext;
};

Status read_json(json::Reader& r, QmapEnvelope& out) {
  return json::read_record(
      r, "QmapEnvelope",
      {json::required("version", out.version), json::required("kdf", out.kdf),
       json::required("cipher", out.cipher), json::required("salt", out.salt),
       json::required("nonce", out.nonce), json::required("ciphertext", out.ciphertext)});
}

void write_json(json::Writer& w, const QmapEnvelope& e) {
  w.begin_object();
  w.field("version", e.version);
  w.field("kdf", e.kdf);
  w.field("cipher", e.cipher);
  w.field("salt", e.salt);
  w.field("nonce", e.nonce);
  w.field("ciphertext", e.ciphertext);
  w.end_object();
}

Unexpected fail(CryptoError e) { return Err(std::string(crypto_error_text(e))); }

// Wipes the secrets of one call however it ends.
struct Secrets {
  Key256 key{};
  std::string plaintext;
  std::string password;
  ~Secrets() {
    wipe(key);
    wipe(plaintext);
    wipe(password);
  }
};

}  // namespace

std::string_view crypto_error_text(CryptoError e) {
  switch (e) {
    case CryptoError::EmptyPassword:
      return "口令不能为空";
    case CryptoError::KeyDerivation:
      return "密钥派生失败";
    case CryptoError::Encrypt:
      return "加密失败";
    case CryptoError::Decrypt:
      return "解密失败：口令错误或文件已损坏";
    case CryptoError::InvalidFormat:
      return "无效的 .qmap 密钥文件格式";
  }
  return "加密失败";
}

Result<std::string> encrypt_qmap(const std::vector<MappingEntry>& entries,
                                 std::string_view password) {
  // Both are drawn anew for each file: a nonce repeated under one key breaks GCM, and a new salt
  // gives the same password a different key.
  auto salt = secure_random_bytes(kSaltSize);
  auto nonce = secure_random_bytes(kNonceSize);
  if (!salt || !nonce) return fail(CryptoError::Encrypt);
  if (password.empty()) return fail(CryptoError::EmptyPassword);

  Secrets s;
  s.password.assign(password);
  auto key = derive_key_argon2id(s.password, *salt);
  if (!key) return fail(CryptoError::KeyDerivation);
  s.key = *key;
  // Secrets wipes its own members only, so this second copy of the key is wiped by hand.
  wipe(*key);

  s.plaintext = json::to_text(entries);
  auto sealed = aes256gcm_seal(s.key, *nonce, s.plaintext);
  if (!sealed) return fail(CryptoError::Encrypt);

  // The version written here must match the one decrypt_qmap accepts.
  QmapEnvelope envelope{1,
                        "argon2id",
                        "aes-256-gcm",
                        base64_encode(*salt),
                        base64_encode(*nonce),
                        base64_encode(*sealed)};
  return json::to_text(envelope, json::Layout::pretty);
}

Result<std::vector<MappingEntry>> decrypt_qmap(std::string_view content,
                                               std::string_view password) {
  auto envelope = json::from_text<QmapEnvelope>(content);
  if (!envelope || envelope->version != 1) return fail(CryptoError::InvalidFormat);
  auto salt = base64_decode_strict(envelope->salt);
  if (!salt) return fail(CryptoError::InvalidFormat);
  auto nonce = base64_decode_strict(envelope->nonce);
  // The length is checked before use: 12 bytes, or 16 base64 characters. The salt has no such
  // check, and one too short for Argon2 ends as KeyDerivation.
  if (!nonce || nonce->size() != kNonceSize) return fail(CryptoError::InvalidFormat);
  auto sealed = base64_decode_strict(envelope->ciphertext);
  if (!sealed) return fail(CryptoError::InvalidFormat);
  // Tested after the envelope, so a malformed file is reported as such even when the password is
  // empty.
  if (password.empty()) return fail(CryptoError::EmptyPassword);

  Secrets s;
  s.password.assign(password);
  auto key = derive_key_argon2id(s.password, *salt);
  if (!key) return fail(CryptoError::KeyDerivation);
  s.key = *key;
  wipe(*key);

  auto plaintext = aes256gcm_open(s.key, *nonce, *sealed);
  // A wrong password and altered ciphertext both show up as a tag mismatch, hence one shared
  // message.
  if (!plaintext) return fail(CryptoError::Decrypt);
  s.plaintext = std::move(*plaintext);
  auto entries = json::from_text<std::vector<MappingEntry>>(s.plaintext);
  if (!entries) return fail(CryptoError::InvalidFormat);
  return entries;
}

}  // namespace qr
