// Mapping files (.qmap): the mapping list of a redaction, encrypted under a password the user
// types, so that returned text can be restored later on any machine. A pretty JSON envelope
// around AES-256-GCM ciphertext; the key comes from the password through Argon2id.
#ifndef QR_CRYPTO_QMAP_H_
#define QR_CRYPTO_QMAP_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/mapping.h"

namespace qr {

enum class CryptoError {
  EmptyPassword,
  KeyDerivation,
  Encrypt,
  Decrypt,
  InvalidFormat,
};

std::string_view crypto_error_text(CryptoError e);

// Both return the display text of the CryptoError on failure; callers show it alone.
Result<std::string> encrypt_qmap(const std::vector<MappingEntry>& entries,
                                 std::string_view password);
Result<std::vector<MappingEntry>> decrypt_qmap(std::string_view content, std::string_view password);

}  // namespace qr

#endif  // QR_CRYPTO_QMAP_H_
