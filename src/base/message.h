// Message formatting: the fixed Chinese texts carry `{}` placeholders filled in order.
#ifndef QR_BASE_MESSAGE_H_
#define QR_BASE_MESSAGE_H_

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qr {

template <class... Args>
std::string message(std::string_view templ, const Args&... args) {
  return fmt::vformat(templ, fmt::make_format_args(args...));
}

}  // namespace qr

#endif  // QR_BASE_MESSAGE_H_
