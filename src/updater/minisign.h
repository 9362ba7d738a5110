// Detached signatures in the minisign format (Ed25519): the release key is the base64 text of a
// minisign public-key file, and a manifest's signature the base64 text of a ".minisig" file.
// Both the plain form ("Ed", over the package bytes) and the pre-hashed form ("ED", over their
// BLAKE2b-512) verify; the key id, the signature and the global signature over the trusted
// comment must all hold.
#ifndef QR_UPDATER_MINISIGN_H_
#define QR_UPDATER_MINISIGN_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the base64 text of a public-key file (its two lines, "untrusted comment: …" and the
// key). Fails with a description of what is wrong (English, without prefix).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_text);

// Verifies `message` against the base64 text of a signature file.
Status verify_minisign(const MinisignPublicKey& key, std::string_view base64_signature,
                       std::span<const std::uint8_t> message);

}  // namespace qr

#endif  // QR_UPDATER_MINISIGN_H_
