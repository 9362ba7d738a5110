// Check characters of the number-like rules: resident identity card (GB 11643), bank card (Luhn)
// and unified social credit code (GB 32100-2015).
#ifndef QR_REDACTOR_RULES_VALIDATORS_H_
#define QR_REDACTOR_RULES_VALIDATORS_H_

#include <string_view>

namespace qr {

// 18 bytes, 17 ASCII digits, and the check character ("x" counts as "X").
bool is_valid_id_card(std::string_view text);

// 16 to 19 ASCII digits passing the Luhn check; digits of other scripts fail.
bool is_valid_bank_card(std::string_view text);

// 18 bytes over "0123456789ABCDEFGHJKLMNPQRTUWXY" with the correct check character, each letter
// read in either case (people type the code in small letters too).
bool is_valid_uscc(std::string_view text);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_VALIDATORS_H_
