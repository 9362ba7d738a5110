// The two primitives behind mapping files: Argon2id key derivation with the fixed parameters of
// the format, and AES-256-GCM with the 16-byte tag appended to the ciphertext.
#ifndef QR_CRYPTO_AEAD_H_
#define QR_CRYPTO_AEAD_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qr {

using Key256 = std::array<unsigned char, 32>;

// Argon2id v0x13, 19456 KiB, 2 passes, 1 lane, 32-byte output. These values are not stored in
// mapping files, so changing any of them makes every existing file unreadable.
inline constexpr unsigned kArgon2MemoryKiB = 19456;
inline constexpr unsigned kArgon2Passes = 2;
inline constexpr unsigned kArgon2Lanes = 1;

// nullopt when Argon2 refuses the input (a salt shorter than 8 bytes, for one).
std::optional<Key256> derive_key_argon2id(std::string_view password, std::string_view salt);

std::optional<std::string> aes256gcm_seal(const Key256& key, std::string_view nonce,
                                          std::string_view plaintext);

// Returns the plaintext only after the tag has verified; nothing of an unverified decryption
// leaves this function.
std::optional<std::string> aes256gcm_open(const Key256& key, std::string_view nonce,
                                          std::string_view sealed);

// Bytes from the operating-system-seeded generator; nullopt if it fails.
std::optional<std::string> secure_random_bytes(std::size_t n);

// Overwrites the bytes so secrets do not linger in freed memory.
void wipe(std::string& secret);
void wipe(Key256& key);

}  // namespace qr

#endif  // QR_CRYPTO_AEAD_H_
