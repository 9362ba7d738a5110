// The text a number format shows around the number: a format code holds literal text quoted
// ("数智科技有限公司"), escaped character by character (\青\岚), or written as it stands (年,
// and other characters that are no code), and the currency text of a locale bracket ([$¥-804]).
// A stretch of such text between two codes (digits, dates, "@", colours, conditions) is one text,
// however it is written: `[$-804]\青\岚"数智科技有限公司"0` shows "青岚数智科技有限公司" before
// the number. A stretch the replacer changes is written back quoted, the one valid form for any
// text, with a locale bracket that carried text kept as its locale alone; everything else is
// copied as written.
//
// Thread rules: plain functions over their arguments.
#ifndef QR_FORMATS_XLSX_NUMBER_FORMAT_H_
#define QR_FORMATS_XLSX_NUMBER_FORMAT_H_

#include <string>
#include <string_view>
#include <vector>

#include "formats/replacer.h"

namespace qr {

// The literal texts of a format code, in order, one per stretch between codes.
std::vector<std::string> number_format_texts(std::string_view code);

// The format code with each literal stretch through the replacer.
std::string rewrite_number_format(std::string_view code, const Replacer& replacer);

}  // namespace qr

#endif  // QR_FORMATS_XLSX_NUMBER_FORMAT_H_
